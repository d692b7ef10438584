/*
 * Shows a fixed-size password dialog in one of two modes: for a backup it takes a password typed
 * twice, and for a restore it checks the password against the chosen package file. Form_Load reads
 * the mode from AppState's FormParamString and the file path from FormParamString2, then clears
 * both. OK writes back the mode, the password and, when the strong option is ticked, a digest of
 * the strong password into FormParamString, FormParamString2 and StrgPswdDigest. Cancel leaves all
 * three empty. Ticking the strong box shows two more boxes and makes the window taller, and in
 * restore mode verifyPackage matches the strong digest against the one stored in the package.
 */
#include "store/forms/frm_set_pswd.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "frame/app_state.h"
#include "frame/forms/window_utils.h"
#include "frame/language.h"
#include "platform/dao/dao_database.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/interaction.h"
#include "platform/vbcompat.h"
#include "store/strong_password.h"

namespace {

// All sizes here are in twips and pass through TwipsRect or TwipsToPixels before they reach Qt.
constexpr int kWidthTwips = 5880;
constexpr int kBackupHeight = 3630;
// Showing the strong boxes adds 780 twips in either mode: 3630 becomes 4410 for backup and 3130
// becomes 3910 for restore. Restore heights are 500 less, which equals kRestoreShift.
constexpr int kBackupStrongHeight = 4410;
constexpr int kRestoreHeight = 3130;
constexpr int kRestoreStrongHeight = 3910;
// Restore mode has no second password row: what lies below it moves up by one row.
constexpr int kRestoreShift = 500;
// Image4's backup top of 3270, less kRestoreShift.
constexpr int kImage4RestoreTop = 2770;
// Applied through setMaxLength, so longer input is cut off while typing rather than rejected.
constexpr int kPasswordLength = 11;
constexpr int kStrongLength = 100;
constexpr int kStrongMinimum = 6;
// Once verifyPackage has counted this many strong-password mismatches, it refuses every later
// attempt in this dialog.
constexpr int kMaxWrongStrong = 5;

const QString kRestoreMode = QStringLiteral("?");
const QString kWideCharacters =
    QStringLiteral("强力密码只能使用英文字母、数字和半角符号，不能含有汉字或全角字符！请重新输入。");

// Falls back to the untranslated text when the app has no translator.
QString Trans(const QString& text) {
    const auto& translator = App().Translator;
    return translator ? translator->TransLanguage(text) : text;
}

// The box is parented to the dialog, so Qt deletes it along with the dialog.
QLineEdit* PasswordBox(QWidget* parent, const QString& name, int maxLength, const QRect& geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    box->setMaxLength(maxLength);
    box->setGeometry(geometry);
    return box;
}

// Renders the icon at the label's own size so that it fills the label.
QLabel* Picture(QWidget* parent, const QString& name, QStyle::StandardPixmap pixmap, const QRect& geometry) {
    auto* image = new QLabel(parent);
    image->setObjectName(name);
    image->setGeometry(geometry);
    image->setPixmap(parent->style()->standardIcon(pixmap).pixmap(geometry.size()));
    return image;
}

}  // namespace

// Lays out the backup form. Form_Load reshapes it for restore, and the strong boxes stay hidden
// until the checkbox is ticked.
FrmSetPswd::FrmSetPswd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSetPswd"));
    setWindowTitle(QStringLiteral("备份->设置密码保护"));

    label1_ = new QLabel(QStringLiteral("数据库文件："), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setGeometry(TwipsRect(240, 270, 1500, 255));
    txtFile_ = new QLineEdit(this);
    txtFile_->setObjectName(QStringLiteral("Txtfile"));
    txtFile_->setGeometry(TwipsRect(1800, 225, 3840, 315));
    // The caller reads the file it named itself: the path checked here must be that one.
    txtFile_->setReadOnly(true);

    label2First_ = new QLabel(QStringLiteral("请输入密码："), this);
    label2First_->setObjectName(QStringLiteral("Label2(0)"));
    label2First_->setGeometry(TwipsRect(240, 750, 1500, 255));
    txtPswd1_ =
        PasswordBox(this, QStringLiteral("TxtPswd1"), kPasswordLength, TwipsRect(1800, 705, 2160, 315));
    // Lets eventFilter see the Enter key in both ordinary password boxes.
    txtPswd1_->installEventFilter(this);

    label2Second_ = new QLabel(QStringLiteral("请再次输入密码："), this);
    label2Second_->setObjectName(QStringLiteral("Label2(1)"));
    label2Second_->setGeometry(TwipsRect(240, 1230, 1500, 255));
    txtPswd2_ =
        PasswordBox(this, QStringLiteral("TxtPswd2"), kPasswordLength, TwipsRect(1800, 1185, 2160, 315));
    txtPswd2_->installEventFilter(this);

    chkStrgPswd_ = new QCheckBox(QStringLiteral("启用强力加密"), this);
    chkStrgPswd_->setObjectName(QStringLiteral("ChkStrgPswd"));
    chkStrgPswd_->setGeometry(TwipsRect(240, 1740, 5400, 315));
    // toggled, not clicked: ticking the box from code must show the boxes as well.
    connect(chkStrgPswd_, &QCheckBox::toggled, this, &FrmSetPswd::ChkStrgPswd_Click);

    cmdOK_ = new QPushButton(QStringLiteral("确  认"), this);
    cmdOK_->setObjectName(QStringLiteral("CmdOK"));
    cmdOK_->setGeometry(TwipsRect(1200, 2340, 1335, 435));
    connect(cmdOK_, &QPushButton::clicked, this, &FrmSetPswd::CmdOK_Click);
    cmdCancel_ = new QPushButton(QStringLiteral("取  消"), this);
    cmdCancel_->setObjectName(QStringLiteral("CmdCancel"));
    cmdCancel_->setGeometry(TwipsRect(3240, 2340, 1335, 435));
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmSetPswd::CmdCancel_Click);

    txtStrgPswd_ =
        PasswordBox(this, QStringLiteral("Txtstrgpswd"), kStrongLength, TwipsRect(1800, 3000, 2880, 315));
    txtStrgPswd_->hide();
    txtStrgPswd2_ =
        PasswordBox(this, QStringLiteral("TxtStrgPswd2"), kStrongLength, TwipsRect(1800, 3420, 2880, 315));
    txtStrgPswd2_->hide();

    image1_ = Picture(this, QStringLiteral("Image1"), QStyle::SP_DriveHDIcon, TwipsRect(4200, 660, 480, 480));
    image2_ =
        Picture(this, QStringLiteral("Image2"), QStyle::SP_DialogApplyButton, TwipsRect(4920, 660, 480, 480));
    image3_ = Picture(this, QStringLiteral("Image3"), QStyle::SP_DialogApplyButton,
                      TwipsRect(4200, 1140, 480, 480));
    image4_ = Picture(this, QStringLiteral("Image4"), QStyle::SP_MessageBoxWarning,
                      TwipsRect(4920, 3270, 480, 480));

    // The chain runs through the strong boxes as well; Qt skips them while they are hidden.
    setTabOrder(txtPswd1_, txtPswd2_);
    setTabOrder(txtPswd2_, chkStrgPswd_);
    setTabOrder(chkStrgPswd_, txtStrgPswd_);
    setTabOrder(txtStrgPswd_, txtStrgPswd2_);
    setTabOrder(txtStrgPswd2_, cmdOK_);
    setTabOrder(cmdOK_, cmdCancel_);
    setHeightTwips(kBackupHeight);
}

// The factory runs Form_Load before the form is shown, so the showEvent call that follows finds
// loaded_ set and does nothing.
void FrmSetPswd::RegisterForm() {
    FormRegistry::Register(QStringLiteral("FrmSetPswd"), []() -> QObject* {
        auto* form = new FrmSetPswd;
        form->Form_Load();
        return form;
    });
}

void FrmSetPswd::Form_Load() {
    // Form_Load clears the parameters it reads, so a second run would find an empty mode and path.
    // The guard keeps it to one run.
    if (loaded_) return;
    loaded_ = true;
    AppState& app = App();
    setWindowIcon(QApplication::windowIcon());
    modeValue_ = app.FormParamString;
    setHeightTwips(kBackupHeight);
    txtFile_->setText(app.FormParamString2);

    if (IsRestoreMode()) {
        setWindowTitle(QStringLiteral("恢复->验证密码"));
        txtPswd2_->hide();
        label2Second_->hide();
        // Moves every widget below the second password row up by 500 twips to close the gap left
        // by the hidden row. image4_ is not in this list; ChkStrgPswd_Click places it instead.
        for (QWidget* w : {static_cast<QWidget*>(cmdOK_), static_cast<QWidget*>(cmdCancel_),
                           static_cast<QWidget*>(chkStrgPswd_), static_cast<QWidget*>(txtStrgPswd_),
                           static_cast<QWidget*>(txtStrgPswd2_)})
            w->move(w->x(), w->y() - TwipsToPixels(kRestoreShift));
        chkStrgPswd_->setText(QStringLiteral("启用强力解密"));
        setHeightTwips(kRestoreHeight);
    }

    // Closing the window without OK reads as cancel; no digest of an earlier showing may outlive it.
    app.FormParamString.clear();
    app.FormParamString2.clear();
    app.StrgPswdDigest.clear();

    if (app.Translator) app.Translator->SetLanguage(this);
}

// Runs on every toggle, whether from the user or from setChecked in verifyPackage. It relabels the
// box, resizes the window and shows or hides both strong boxes together.
void FrmSetPswd::ChkStrgPswd_Click() {
    const bool on = chkStrgPswd_->isChecked();
    const bool restore = IsRestoreMode();
    QString caption;
    if (restore)
        caption = on ? QStringLiteral("启用强力解密，请输入强力密码：") : QStringLiteral("启用强力解密");
    else
        caption = on ? QStringLiteral("启用强力加密，请输入强力密码：") : QStringLiteral("启用强力加密");
    chkStrgPswd_->setText(Trans(caption));
    if (restore)
        setHeightTwips(on ? kRestoreStrongHeight : kRestoreHeight);
    else
        setHeightTwips(on ? kBackupStrongHeight : kBackupHeight);
    txtStrgPswd_->setVisible(on);
    txtStrgPswd2_->setVisible(on);
    // Repeated on each toggle in restore mode, because the shift loop in Form_Load leaves image4_
    // at its backup top.
    if (restore) image4_->move(image4_->x(), TwipsToPixels(kImage4RestoreTop));
}

// The checks run in order: strong password length, strong match and allowed characters, then the
// backup match or the restore verification. Each failure shows a message and returns, which leaves
// the dialog open and AppState untouched.
void FrmSetPswd::CmdOK_Click() {
    AppState& app = App();
    QString digest;
    if (chkStrgPswd_->isChecked()) {
        const QString strong = txtStrgPswd_->text();
        // A backup made with a password of blanks would open with an empty box, so only there the
        // blanks do not count; restore takes what older packages were made with.
        if (strong.size() < kStrongMinimum || (!IsRestoreMode() && Trim(strong).size() < kStrongMinimum)) {
            critical(QStringLiteral("强力密码太短。"));
            return;
        }
        if (strong != txtStrgPswd2_->text()) {
            critical(QStringLiteral("强力密码不一致！请再试一次。"));
            // Only the confirmation box is cleared; the first entry is kept.
            txtStrgPswd2_->clear();
            txtStrgPswd2_->setFocus();
            return;
        }
        if (refuseWideCharacters(strong)) return;
        // Both boxes hold the same text at this point. In restore mode verifyPackage recomputes
        // the digest anyway.
        digest = strong_password::Digest(txtStrgPswd2_->text());
    }

    if (!IsRestoreMode()) {
        // Two empty boxes count as matching and yield an empty password.
        if (txtPswd1_->text() != txtPswd2_->text()) {
            txtPswd2_->clear();
            txtPswd2_->setFocus();
            critical(QStringLiteral("密码不一致！请再试一次。"));
            return;
        }
    } else if (!verifyPackage(digest)) {
        return;
    }

    // The mode captured at load is written back because Form_Load cleared it.
    app.FormParamString = modeValue_;
    app.FormParamString2 = txtPswd1_->text();
    app.StrgPswdDigest = digest;
    accept();
}

// Returns true to let OK go ahead, with digest set to the strong digest or left empty. Any
// DaoError raised while opening or reading the package is reported, and focus returns to the
// password box.
bool FrmSetPswd::verifyPackage(QString& digest) {
    // The package the user chose is only read, and let go before any question: no lock file beside it,
    // even when the program is killed while a question waits.
    bool hasRecord = false;
    QString storedDigest;
    try {
        dao::Database package = dao::Database::OpenReader(txtFile_->text(), txtPswd1_->text());
        hasRecord = strong_password::HasRecord(package);
        if (hasRecord) storedDigest = strong_password::StoredDigest(package);
    } catch (const dao::DaoError& e) {
        critical(e.Description());
        txtPswd1_->setFocus();
        return false;
    }
    int answer = 0;
    if (hasRecord) {
        // Ticking the box fires toggled, which shows the strong boxes. Whatever they hold is then
        // checked below.
        chkStrgPswd_->setChecked(true);
    } else if (chkStrgPswd_->isChecked()) {
        // No record, but the user asked for strong decryption: two confirmations follow, and both
        // default to No. Declining the first unticks the box; declining the second keeps it
        // ticked. Either way OK is abandoned.
        answer = UI().MsgBox(Trans(QStringLiteral("并未发现强力加密记录，是否下定决心强制执行强力解密？")),
                             vb::YesNo + vb::DefaultButton2);
        if (answer != vb::Yes) {
            chkStrgPswd_->setChecked(false);
            return false;
        }
        if (UI().MsgBox(
                Trans(QStringLiteral("强力解密前需备份所有数据，否则可能导致系统不能运行!,已做好了吗？")),
                vb::YesNo + vb::Exclamation + vb::DefaultButton2) != vb::Yes)
            return false;
    }

    if (!chkStrgPswd_->isChecked()) {
        digest.clear();
        return true;
    }
    // The box may have been ticked just now, over text typed while it was hidden.
    if (refuseWideCharacters(txtStrgPswd_->text())) return false;
    digest = strong_password::Digest(txtStrgPswd_->text());
    // answer is Yes only when both confirmations above were accepted.
    if (answer == vb::Yes) return true;  // no record to check against: the user insisted
    // The counter is checked before the comparison, so after five mismatches even a matching
    // password is refused. Nothing in this file resets it.
    if (wrongStrong_ >= kMaxWrongStrong) {
        critical(QStringLiteral("强力密码不正确！再试一次吧。"));
        return false;
    }
    if (digest != storedDigest) {
        ++wrongStrong_;
        critical(QStringLiteral("强力密码不正确！再试一次吧。"));
        txtStrgPswd_->setFocus();
        return false;
    }
    return true;
}

// Returns true after showing kWideCharacters when the text is not single-byte or its digest comes
// out empty. Focus moves to the first strong box.
bool FrmSetPswd::refuseWideCharacters(const QString& strong) {
    if (strong_password::IsSingleByteText(strong) && !strong_password::Digest(strong).isEmpty()) return false;
    critical(kWideCharacters);
    txtStrgPswd_->setFocus();
    return true;
}

// Clears all three values so the caller reads a cancel, the same as closing the window without OK.
void FrmSetPswd::CmdCancel_Click() {
    AppState& app = App();
    app.FormParamString2.clear();
    app.FormParamString.clear();
    app.StrgPswdDigest.clear();
    reject();
}

// Every error message is translated and shown with the critical icon.
void FrmSetPswd::critical(const QString& text) {
    UI().MsgBox(Trans(text), vb::Critical);
}

// Keeps the height in twips. The width is always 5880 twips, and the fixed size stops the user
// resizing the window.
void FrmSetPswd::setHeightTwips(int twips) {
    heightTwips_ = twips;
    setFixedSize(TwipsToPixels(kWidthTwips), TwipsToPixels(twips));
}

// Form_Load runs before the base handler, so the restore title and layout are in place before the
// window appears.
void FrmSetPswd::showEvent(QShowEvent* event) {
    Form_Load();
    QDialog::showEvent(event);
}

bool FrmSetPswd::eventFilter(QObject* watched, QEvent* event) {
    // When EnterKeyMovesFocus returns true, the event is consumed and the dialog never sees it.
    // Every other event goes to QDialog.
    if ((watched == txtPswd1_ || watched == txtPswd2_) && EnterKeyMovesFocus(event)) return true;
    return QDialog::eventFilter(watched, event);
}
