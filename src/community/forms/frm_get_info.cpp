/*
 * A dialog that publishes an e-book file. The user picks a local file, which is inspected to fill
 * the fields. The user then checks that the file is reachable at its net path and sends the
 * publication record. Loading is staged through timer2_: each tick calls LoadStep with the next
 * step_. Step 1 reads the download folder, library file name, categories and network card. Step 2
 * looks up the caller's address. The order of use is fixed: CmdSelFile_Click builds the net path
 * from downloadFolder_, CmdFileExist_Click sets fileUploaded_, and CmdTransToSQL_Click refuses to
 * publish until it is set.
 */
#include "community/forms/frm_get_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "community/ebook_publishing.h"
#include "community/ebook_search.h"
#include "community/ebook_tables.h"
#include "community/soft_no.h"
#include "frame/translated.h"
#include "frame/app_settings.h"
#include "frame/forms/program_icon.h"
#include "frame/forms/window_utils.h"
#include "frame/http_procedures.h"
#include "frame/progress.h"
#include "member/hint_lists.h"
#include "online/net_card.h"
#include "platform/dao/dao_error.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/interaction.h"

namespace {

// The dialog size in twips. Row positions below are kTop plus row × kRowHeight.
constexpr int kWidth = 9000;
constexpr int kHeight = 6990;
constexpr int kRowHeight = 440;
constexpr int kTop = 200;
// Two columns of captions and fields.
constexpr int kCaptionLeft[] = {120, 4620};
// Each field starts 1200 twips right of its caption's left edge.
constexpr int kFieldLeft[] = {1320, 5820};
constexpr int kFieldWidth = 3000;
// The setting key under which the check command is kept between runs.
const QString kSeekSetting = QStringLiteral("seekexist");
// Files this large are always checked through their headers: fetching them whole would take too long.
constexpr double kProbeThresholdMb = 5;

// Example: column 1, row 4 gives left 5820 and top 200 + 4 × 440 = 1960, at the default width of
// 3000.
QRect FieldRect(int column, int row, int width = kFieldWidth) {
    return TwipsRect(kFieldLeft[column], kTop + row * kRowHeight, width, 315);
}

// Sits 30 twips lower and is 255 high, so it centres against the 315-high field beside it.
QLabel* Caption(QWidget* parent, const QString& caption, int column, int row) {
    auto* label = new QLabel(caption, parent);
    label->setGeometry(TwipsRect(kCaptionLeft[column], kTop + row * kRowHeight + 30, 1150, 255));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, const QRect& rect) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

FrmGetInfo::FrmGetInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmGetInfo"));
    setWindowTitle(QStringLiteral("发布电子文档"));
    setFixedSize(TwipsToPixels(kWidth), TwipsToPixels(kHeight));

    txtFile_ = addField(QStringLiteral("Txtfile"), QStringLiteral("文件名："), 0, 0);
    // Widened across both columns. It is read-only because only the file chooser fills it.
    txtFile_->setGeometry(TwipsRect(kFieldLeft[0], kTop, 6300, 315));
    txtFile_->setReadOnly(true);
    cmdSelFile_ = Button(this, QStringLiteral("CmdSelFile"), QStringLiteral("选择"),
                         TwipsRect(7740, kTop - 20, 1000, 360));
    txtSize_ = addField(QStringLiteral("Txtsize"), QStringLiteral("文件大小："), 0, 1);
    txtNetSize_ = addField(QStringLiteral("TxtNetSize"), QStringLiteral("占用空间："), 1, 1);
    txtPswd_ = addField(QStringLiteral("TxtPswd"), QStringLiteral("密码："), 0, 2);
    txtStrgPswd_ = addField(QStringLiteral("Txtstrgpswd"), QStringLiteral("强力密码："), 1, 2);
    // These fields show what InspectPackage found. Users cannot edit them.
    for (QLineEdit* shown : {txtSize_, txtNetSize_, txtPswd_, txtStrgPswd_}) shown->setReadOnly(true);
    Caption(this, QStringLiteral("成员数："), 0, 3);
    lblRecNum_ = new QLabel(this);
    lblRecNum_->setObjectName(QStringLiteral("Lblrecnum"));
    lblRecNum_->setGeometry(FieldRect(0, 3));
    txtName_ = addField(QStringLiteral("Txtname"), QStringLiteral("文档名称："), 0, 4);
    Caption(this, QStringLiteral("分类："), 1, 4);
    cmbOdklj_ = new QComboBox(this);
    cmbOdklj_->setObjectName(QStringLiteral("Cmb_odklj"));
    cmbOdklj_->setGeometry(FieldRect(1, 4));
    txtOrg_ = addField(QStringLiteral("Txt_org"), QStringLiteral("原创者："), 0, 5);
    txtE_ = addField(QStringLiteral("Txt_e"), QStringLiteral("辑录者："), 1, 5);
    txtKey_ = addField(QStringLiteral("Txtkey"), QStringLiteral("简要说明："), 0, 6);
    txtKey_->setGeometry(TwipsRect(kFieldLeft[0], kTop + 6 * kRowHeight, 7500, 315));
    // No more than the server keeps: it would refuse the publication.
    txtName_->setMaxLength(ebook_publishing::kMaxNameChars);
    txtOrg_->setMaxLength(ebook_publishing::kMaxAuthorChars);
    txtE_->setMaxLength(ebook_publishing::kMaxAuthorChars);
    txtKey_->setMaxLength(ebook_publishing::kMaxDescriptionChars);
    txtEbId_ = addField(QStringLiteral("Txteb_id"), QStringLiteral("内部编号："), 0, 7);
    // 0 is the value FrmDownLd uses for "no e-book chosen". CmdSelFile_Click replaces it only when
    // the net path matches the library file.
    txtEbId_->setText(QStringLiteral("0"));
    txtNetPath_ = addField(QStringLiteral("Txtnetpath"), QStringLiteral("下载路径："), 0, 8);
    txtNetPath_->setGeometry(TwipsRect(kFieldLeft[0], kTop + 8 * kRowHeight, 7500, 315));
    txtNetPath_->setMaxLength(ebook_publishing::kMaxAddressChars);
    Caption(this, QStringLiteral("你的IP："), 0, 9);
    lblIP_ = new QLabel(this);
    lblIP_->setObjectName(QStringLiteral("LblIP"));
    lblIP_->setGeometry(FieldRect(0, 9));
    Caption(this, QStringLiteral("你的网卡："), 1, 9);
    lblNetCard_ = new QLabel(this);
    lblNetCard_->setObjectName(QStringLiteral("Lbl_netcard"));
    lblNetCard_->setGeometry(FieldRect(1, 9));

    // The buttons share row 11.
    const int buttonsTop = kTop + 11 * kRowHeight;
    checkASP_ = new QCheckBox(QStringLiteral("用ASP检测"), this);
    checkASP_->setObjectName(QStringLiteral("CheckASP"));
    checkASP_->setToolTip(QStringLiteral("速度最快"));
    checkASP_->setGeometry(TwipsRect(kFieldLeft[0], buttonsTop + 40, 1600, 315));
    cmdFileExist_ = Button(this, QStringLiteral("CmdFileExist"), QStringLiteral("检测"),
                           TwipsRect(3000, buttonsTop, 1300, 400));
    cmdFileExist_->setToolTip(QStringLiteral("没有上传进行检测将很慢。"));
    // Enabled once a real file is chosen or a check command is entered.
    cmdFileExist_->setEnabled(false);
    cmdTransToSQL_ = Button(this, QStringLiteral("CmdTransToSQL"), QStringLiteral("发送下载控制"),
                            TwipsRect(4500, buttonsTop, 1800, 400));
    cmdCancel_ = Button(this, QStringLiteral("CmdCancel"), QStringLiteral("取  消"),
                        TwipsRect(6500, buttonsTop, 1300, 400));

    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    // Every 300 ms tick advances the loading by one step.
    timer2_->setInterval(300);
    connect(timer2_, &QTimer::timeout, this, &FrmGetInfo::Timer2_Timer);
    connect(cmdSelFile_, &QPushButton::clicked, this, &FrmGetInfo::CmdSelFile_Click);
    connect(checkASP_, &QCheckBox::clicked, this, &FrmGetInfo::CheckASP_Click);
    connect(cmdFileExist_, &QPushButton::clicked, this, &FrmGetInfo::CmdFileExist_Click);
    connect(cmdTransToSQL_, &QPushButton::clicked, this, &FrmGetInfo::CmdTransToSQL_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmGetInfo::CmdCancel_Click);
}

FrmGetInfo::~FrmGetInfo() = default;

void FrmGetInfo::RegisterForm() {
    FormRegistry::Register(QStringLiteral("FrmGetInfo"), [] {
        auto* form = new FrmGetInfo;
        form->Form_Load();
        return form;
    });
}

QLineEdit* FrmGetInfo::addField(const QString& name, const QString& caption, int column, int row) {
    Caption(this, caption, column, row);
    auto* field = new QLineEdit(this);
    field->setObjectName(name);
    field->setGeometry(FieldRect(column, row));
    return field;
}

// For fixed texts only: they are translated before display. Texts that arrive from elsewhere go to
// MsgBox as they are.
void FrmGetInfo::say(const QString& text, int style) {
    UI().MsgBox(Translated(text), style);
}

void FrmGetInfo::Form_Load() {
    setWindowIcon(ProgramIcon());
    if (const auto& translator = App().Translator) translator->SetLanguage(this);
    // The slow lookups run from the timer, after the event loop has taken over, not inside the
    // factory call.
    timer2_->start();
}

void FrmGetInfo::Timer2_Timer() {
    LoadStep(++step_);
}

// The timer is stopped first so a slow step cannot be re-entered. Step 2 restarts it once more,
// and the resulting step 3 only stops it.
void FrmGetInfo::LoadStep(int step) {
    timer2_->stop();
    if (step == 1) {
        QStringList categories;
        try {
            const auto address =
                ebook_publishing::SplitAddress(ebook_publishing::LibraryAddress(App().SelectedNodeIndex));
            // Without a chosen e-book the files go to the community server's own e-book folder.
            downloadFolder_ =
                address.folder.isEmpty() ? GetServerBaseUrl() + QStringLiteral("/ebook/") : address.folder;
            libraryFile_ = address.fileName;
            // The list may never have been fetched in this book: the search is not the only way here.
            ebook_search::RefreshCategoriesIfDue();
            // If a DaoError occurs, categories stays empty and the combo box is left with no
            // entries.
            Cls提示().BindEbook_Odklj(categories);
        } catch (const dao::DaoError& e) {
            UI().MsgBox(e.Description(), vb::Critical);
        }
        cmbOdklj_->clear();
        cmbOdklj_->addItems(categories);
        lblNetCard_->setText(ClsNetCard().NetCardAddress());
        timer2_->start();
    } else if (step == 2) {
        {
            ProgressScope progress;
            // The address lookup runs under a progress indicator, which ends at the closing brace.
            lblIP_->setText(ebook_publishing::CallerAddress());
        }
        timer2_->start();
    }
}

void FrmGetInfo::CmdSelFile_Click() {
    const QString path = UI().GetOpenFileName(
        QString(), Translated(QStringLiteral("族谱(*.Mdb;*.Rar)|*.mdb;*.rar|所有文件（*.*）|*.*")));
    if (path.isEmpty()) return;
    txtFile_->setText(path);
    // The path is shown even when it is not a file, but checking is enabled only for a real file.
    if (!QFileInfo(path).isFile()) return;
    cmdFileExist_->setEnabled(true);

    ebook_publishing::PackageInfo info;
    {
        ProgressScope progress;
        info = ebook_publishing::InspectPackage(path);
    }
    // A failed inspection leaves the earlier file's details in the fields.
    if (!info.ok) {
        UI().MsgBox(info.message, vb::Critical);
        return;
    }
    txtPswd_->setText(QStringLiteral("586"));
    txtSize_->setText(ebook_publishing::SizeText(info.bytes));
    txtNetSize_->setText(ebook_publishing::NetSizeText(info.bytes));
    // A file without the record has none: the previous file's must not stay.
    txtStrgPswd_->setText(info.strongRecord);
    lblRecNum_->setText(QString::number(info.members));

    const QString fileName = QFileInfo(path).fileName();
    // The net path is the download folder plus the bare file name, so the file must be uploaded
    // there under the same name.
    txtNetPath_->setText(downloadFolder_ + fileName);
    txtName_->setText(ebook_publishing::BookNameOf(fileName));
    // A net path containing the library file name marks this as a replacement for the chosen
    // e-book. Otherwise 0 publishes a new one.
    txtEbId_->setText(!libraryFile_.isEmpty() && txtNetPath_->text().contains(libraryFile_)
                          ? QString::number(App().SelectedNodeIndex)
                          : QStringLiteral("0"));
}

// Unchecking does nothing. Checking asks for the command, offering the saved one, and saves
// whatever the box returns.
void FrmGetInfo::CheckASP_Click() {
    if (!checkASP_->isChecked()) return;
    checkCommand_ = UI().InputBox(Translated(QStringLiteral("检测命令：")),
                                  QStringLiteral("如http://x.x.x/abc/xyz.asp?fname=\\dir\\"),
                                  GetAppSetting(kSeekSetting));
    SaveAppSetting(kSeekSetting, checkCommand_);
    cmdFileExist_->setEnabled(true);
    // Without a net path there is nothing to check, so the option is undone.
    if (txtNetPath_->text().isEmpty()) {
        checkASP_->setChecked(false);
        cmdFileExist_->setEnabled(false);
    }
}

// Three ways to check. With the ASP option the command page is asked. Otherwise ProbeNetFile and
// HttpUrlOk take turns, by the count in checks_. A nonzero result means the file is there.
void FrmGetInfo::CmdFileExist_Click() {
    fileUploaded_ = false;
    const QString netpath = txtNetPath_->text();
    qint64 result = 0;
    QString failure;
    {
        ProgressScope progress;
        if (checkASP_->isChecked()) {
            result = ebook_publishing::CheckWithPage(checkCommand_, netpath);
        } else {
            ++checks_;
            // Example: a size text starting with 3.2 is below 5, so the first click probes and the
            // second uses HttpUrlOk. A size of 12 always probes.
            if (checks_ % 2 == 1 || LeadingNumber(txtSize_->text()) >= kProbeThresholdMb)
                result = ebook_publishing::ProbeNetFile(netpath, &failure);
            else
                result = HttpUrlOk(netpath);
            // Without the ASP option, each try disables the button until a file is chosen again or
            // a command is entered.
            cmdFileExist_->setEnabled(false);
        }
    }
    if (result != 0) {
        say(QStringLiteral("文件已上传，可以发送下载控制信息了。"), vb::Information);
        fileUploaded_ = true;
        // The folder the file was found in becomes the folder for files chosen later.
        downloadFolder_ = ebook_publishing::SplitAddress(netpath).folder;
        cmdFileExist_->setEnabled(false);
    } else if (!failure.isEmpty()) {
        UI().MsgBox(failure, vb::Exclamation);
    } else {
        say(QStringLiteral("文件未上传，请先上传文件。"), vb::Exclamation);
    }
}

void FrmGetInfo::CmdTransToSQL_Click() {
    if (!fileUploaded_) {
        say(QStringLiteral("文件未上传，请先上传文件。或先进行检测。"), vb::Critical);
        return;
    }
    // Makes a SoftNo if no caller set one.
    if (App().SoftNo.isEmpty()) App().SoftNo = MakeSoftNo();
    ebook_publishing::Publication p;
    p.softNo = App().SoftNo;
    p.strongRecord = txtStrgPswd_->text();
    p.netpath = txtNetPath_->text();
    p.name = txtName_->text();
    p.author = txtOrg_->text();
    p.compiler = txtE_->text();
    p.description = txtKey_->text();
    p.category = cmbOdklj_->currentText();
    // "0" or the chosen e-book's index, as CmdSelFile_Click decided.
    p.replacedId = txtEbId_->text();
    p.size = txtSize_->text();
    p.ip = lblIP_->text();
    p.netcard = lblNetCard_->text();
    bool published = false;
    QString refusal;
    {
        ProgressScope progress;
        published = ebook_publishing::Publish(p, &refusal);
    }
    // A refusal text from the server, when present, is shown on its own line after the failure
    // message.
    if (published)
        say(QStringLiteral("上传成功！"), vb::Information);
    else
        UI().MsgBox(Translated(QStringLiteral("上传失败！")) +
                        (refusal.isEmpty() ? QString() : QStringLiteral("\n") + refusal),
                    vb::Exclamation);
}

void FrmGetInfo::CmdCancel_Click() {
    close();
}
