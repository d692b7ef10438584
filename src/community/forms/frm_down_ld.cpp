/*
 * Shows the e-books in the local library as a checkable list and downloads and imports the checked
 * ones as one batch. CmdOK_Click marks the window running, makes a new clsDownLoad for the batch,
 * and calls fetch for each checked row in order. fetch looks the book up, downloads it into a
 * staging file and imports it. Its waits go through DoEvents, so the downloader's progress, error
 * and completion signals can update the form's fields while fetch runs. The flags running_,
 * stopRequested_, userStopped_ and closeAfterBatch_ are shared by the stop button, the close event
 * and the batch loop. After the loop the main trees are rebuilt if anything was imported, and the
 * outcome is reported. The column layout is read from storage when the list is filled and written
 * back when the window closes.
 */
#include "community/forms/frm_down_ld.h"

#include <QCloseEvent>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "community/cls_download.h"
#include "community/ebook_library.h"
#include "community/ebook_tables.h"
#include "community/forms/group_list_view.h"
#include "community/forms/main_tree_refresh.h"
#include "community/group_window_columns.h"
#include "community/soft_no.h"
#include "frame/translated.h"
#include "frame/forms/program_icon.h"
#include "frame/forms/window_utils.h"
#include "frame/http_procedures.h"
#include "mainwin/tree_pages.h"
#include "platform/dao/dao_error.h"
#include "platform/http/http_client.h"
#include "platform/interaction/do_events.h"
#include "platform/interaction/form_registry.h"
#include "platform/interaction/interaction.h"
#include "store/data_ops.h"

namespace {

// Sizes in this file are in twips and become pixels through TwipsToPixels.
constexpr int kFrameHeight = 600;
constexpr int kImageSize = 480;
// Column 0 of each row carries the book's library key under this role. fetch and
// CmdPublication_Click read it back.
constexpr int kKeyRole = Qt::UserRole;
const QString kCaption = QStringLiteral("电子文档下载");
// How long an opening with an empty list waits for the server before it says it cannot reach it.
constexpr int kProbeTimeoutMs = 5000;
// The name under which the column layout is read and stored, and which is handed to the column
// chooser.
const QString kListTable = QStringLiteral("newdown_eb");

// Buttons sit 120 twips down in the frame and are 1300 twips wide. Auto-default is off, so a
// focused button does not become the one Enter presses.
QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, int left) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(TwipsRect(left, 120, 1300, 400));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

FrmDownLd::FrmDownLd(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("FrmDownLd"));
    setWindowTitle(kCaption);
    resize(TwipsToPixels(10200), TwipsToPixels(6600));

    listView1_ = new QTreeWidget(this);
    listView1_->setObjectName(QStringLiteral("ListView1"));
    listView1_->setRootIsDecorated(false);
    listView1_->setAllColumnsShowFocus(true);
    listView1_->setUniformRowHeights(true);
    listView1_->header()->setStretchLastSection(false);
    // Right presses on the list area reach eventFilter, which opens the column chooser.
    listView1_->viewport()->installEventFilter(this);

    frame1_ = new QFrame(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame1_->setFixedHeight(TwipsToPixels(kFrameHeight));
    frame1_->setFixedWidth(TwipsToPixels(7200));
    // The lefts 100, 1500, 2900 and 4300 leave a 100-twip gap between the 1300-wide buttons.
    cmdOK_ = Button(frame1_, QStringLiteral("CmdOK"), QStringLiteral("开始下载"), 100);
    cmdReFind_ = Button(frame1_, QStringLiteral("CmdReFind"), QStringLiteral("重新查找"), 1500);
    cmdPublication_ = Button(frame1_, QStringLiteral("CmdPublication"), QStringLiteral("发布文档"), 2900);
    cmdCancel_ = Button(frame1_, QStringLiteral("CmdCancel"), QStringLiteral("取消"), 4300);
    // The stop button takes the cancel button's place while a batch runs.
    cmdStpDown_ = Button(frame1_, QStringLiteral("CmdStpDown"), QStringLiteral("取消下载"), 4300);
    cmdStpDown_->hide();
    // The button stays disabled until ListView1_Click finds a checked row.
    cmdOK_->setEnabled(false);

    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("Lblstate"));
    lblState_->hide();
    pBar_ = new QProgressBar(this);
    pBar_->setObjectName(QStringLiteral("PBar"));
    pBar_->setTextVisible(false);
    pBar_->hide();
    image1_ = new QLabel(this);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setPixmap(ProgramIcon().pixmap(TwipsToPixels(kImageSize)));
    image1_->resize(TwipsToPixels(kImageSize), TwipsToPixels(kImageSize));

    connect(cmdOK_, &QPushButton::clicked, this, &FrmDownLd::CmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &FrmDownLd::CmdCancel_Click);
    connect(cmdStpDown_, &QPushButton::clicked, this, &FrmDownLd::CmdStpDown_Click);
    connect(cmdReFind_, &QPushButton::clicked, this, &FrmDownLd::CmdReFind_Click);
    connect(cmdPublication_, &QPushButton::clicked, this, &FrmDownLd::CmdPublication_Click);
    // Checking or unchecking a row emits itemChanged. FillEbookList blocks this signal while it
    // builds the rows.
    connect(listView1_, &QTreeWidget::itemChanged, this, [this] { ListView1_Click(); });
    // Lays out the children once for the initial size. Later sizes come through resizeEvent.
    Form_Resize();
}

FrmDownLd::~FrmDownLd() = default;

void FrmDownLd::RegisterForm() {
    // The factory runs Form_Load before it hands the window out, so the list is already filled
    // when it is shown.
    FormRegistry::Register(QStringLiteral("FrmDownLd"), [] {
        auto* form = new FrmDownLd;
        form->Form_Load();
        return form;
    });
}

void FrmDownLd::Form_Load() {
    // A fresh SoftNo is made and a copy is kept in softNo_. CmdPublication_Click puts that copy
    // back into App() before it opens the publishing form.
    App().SoftNo = MakeSoftNo();
    softNo_ = App().SoftNo;
    setWindowIcon(ProgramIcon());
    FillEbookList();
    if (const auto& translator = App().Translator) translator->SetLanguage(this);
    // Only an empty list asks the server. The answer arrives later, through tellWhyEmpty's probe.
    if (listView1_->topLevelItemCount() == 0) tellWhyEmpty();
}

// Sends one request and ignores the reply text. Whether the server answered at all picks which of
// the two messages is shown.
void FrmDownLd::tellWhyEmpty() {
    auto* probe = new AsyncHttpGet(this);
    connect(probe, &AsyncHttpGet::finished, this, [this, probe](const QString&, bool answered) {
        // Deleted later rather than at once, because this lambda runs inside the probe's own
        // signal.
        probe->deleteLater();
        // A batch started or a list filled while the probe was out makes the message stale.
        if (running_ || listView1_->topLevelItemCount() > 0) return;
        lblState_->setText(Translated(
            answered ? QStringLiteral("列表是空的：请按“重新查找”从服务器查找电子文档。")
                     : QStringLiteral(
                           "无法连接服务器，取不到电子文档列表。请检查网络连接，稍后按“重新查找”再试。")));
        lblState_->show();
    });
    probe->start(BuildUrl(GetServerBaseUrl(), QStringLiteral("/flsh2/getbookodklj.asp"), {}),
                 kProbeTimeoutMs);
}

// Example with a 440-pixel-high window, a 40-pixel frame and a 28-pixel bottom strip: the list is
// 372 pixels high, and the frame sits at y = 372 above the strip that holds the label and bar.
void FrmDownLd::Form_Resize() {
    const int w = width();
    const int h = height();
    const int frame = frame1_->height();
    const int bottom = TwipsToPixels(420);
    // qMax keeps sizes from going negative when the window is very small.
    listView1_->setGeometry(0, 0, qMax(0, w - TwipsToPixels(100)), qMax(0, h - frame - bottom));
    image1_->move(w - image1_->width() - TwipsToPixels(100), h - image1_->height() - TwipsToPixels(400));
    frame1_->move(0, h - frame - bottom);
    // Between batches the label has the whole width: it then says why the list is empty.
    const int margin = TwipsToPixels(100);
    lblState_->setGeometry(margin, h - bottom + 4, pBar_->isHidden() ? qMax(0, w - 2 * margin) : w / 2,
                           bottom - 8);
    // The bar takes the right half, less room for the image at the bottom-right corner.
    pBar_->setGeometry(w / 2 + TwipsToPixels(100), h - bottom + 6,
                       qMax(0, w / 2 - image1_->width() - TwipsToPixels(400)), bottom - 12);
}

void FrmDownLd::Form_Unload() {
    // By the layout's own names: the headers may show them converted to the other script.
    QList<ListColumn> columns;
    for (int k = 0; k < columnNames_.size(); ++k)
        columns.append({columnNames_[k], listView1_->columnWidth(k) * 15});
    try {
        group_window_columns::Store(kListTable, columns);
    } catch (const dao::DaoError&) {
        // A layout that cannot be written only costs the widths next time.
    }
}

// Rebuilds the columns and rows from storage. If a DaoError occurs, the message is shown and
// whatever was loaded is used, possibly no columns and no rows.
void FrmDownLd::FillEbookList() {
    QSignalBlocker quiet(listView1_);
    listView1_->clear();
    QList<ListColumn> columns;
    QList<ebook_library::Row> rows;
    try {
        EnsureEbookTables();
        columns = group_window_columns::Shown(kListTable);
        rows = ebook_library::Rows(columns);
    } catch (const dao::DaoError& e) {
        UI().MsgBox(e.Description(), vb::Critical);
    }
    columnNames_.clear();
    for (const auto& column : columns) columnNames_ << column.caption;
    // The tree needs at least one column. With no stored layout it gets a single nameless one.
    listView1_->setColumnCount(int(qMax<qsizetype>(1, columns.size())));
    listView1_->setHeaderLabels(columnNames_);
    for (int k = 0; k < columns.size(); ++k)
        listView1_->setColumnWidth(k, TwipsToPixels(columns[k].widthTwips));
    for (const auto& row : rows) {
        // The row texts are in layout order, because Rows was given the same columns.
        auto* item = new QTreeWidgetItem(listView1_, row.texts);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kKeyRole, row.key);
    }
    if (listView1_->topLevelItemCount() > 0) {
        listView1_->setCurrentItem(listView1_->topLevelItem(0));
        // Why the list was empty no longer holds.
        if (!running_) lblState_->hide();
    }
    // Called directly because the signal blocker kept itemChanged from doing it.
    ListView1_Click();
}

// Enables the start button only when some row is checked. The loop stops at the first checked row.
// During a batch, setRunning owns the button.
void FrmDownLd::ListView1_Click() {
    if (running_) return;
    bool any = false;
    for (int i = 0; i < listView1_->topLevelItemCount() && !any; ++i)
        any = listView1_->topLevelItem(i)->checkState(0) == Qt::Checked;
    cmdOK_->setEnabled(any);
}

void FrmDownLd::ListView1_MouseDown(int button) {
    // A new list would pull the items from under a running batch.
    if (button != 2 || running_) return;
    if (GroupListView::ChooseColumns(kListTable)) FillEbookList();
}

bool FrmDownLd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listView1_->viewport() && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        ListView1_MouseDown(2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmDownLd::CmdCancel_Click() {
    close();
}

void FrmDownLd::CmdReFind_Click() {
    if (running_) return;
    // FrmSearch::reject sets this flag to 0. Only a search that ends without cancelling leaves it
    // at 1 and reloads the list.
    App().ListDialogOk = 1;
    UI().ShowForm(QStringLiteral("FrmSearch"), true);
    if (App().ListDialogOk != 0) FillEbookList();
}

void FrmDownLd::CmdPublication_Click() {
    AppState& app = App();
    // 0 stands for "no e-book chosen". The publishing form then publishes a new one.
    app.SelectedNodeIndex = 0;
    app.SoftNo = softNo_;
    // With no list row the publication is a new e-book: an empty library must not stay empty for ever.
    const QTreeWidgetItem* item = listView1_->currentItem();
    if (!item && listView1_->topLevelItemCount() > 0) item = listView1_->topLevelItem(0);
    if (item) app.SelectedNodeIndex = ebook_library::ItemId(item->data(0, kKeyRole).toString());
    UI().ShowForm(QStringLiteral("FrmGetInfo"), false);
}

bool FrmDownLd::confirmStop() {
    // The default button is the second one, so pressing Enter keeps the download going.
    return UI().MsgBox(Translated(QStringLiteral("您是否已下定决心停止下载？")),
                       vb::YesNo + vb::Exclamation + vb::DefaultButton2) == vb::Yes;
}

void FrmDownLd::CmdStpDown_Click() {
    if (!running_ || !confirmStop()) return;
    // userStopped_ keeps the interrupted book from being counted as failed. CloseAll breaks the
    // transfer that fetch is waiting on.
    stopRequested_ = true;
    userStopped_ = true;
    if (tg_) tg_->CloseAll();
}

// The start button is disabled both ways. When a batch ends, ListView1_Click decides again from
// the check marks, and the hidden bar lets Form_Resize give the label the full width.
void FrmDownLd::setRunning(bool running) {
    running_ = running;
    cmdCancel_->setVisible(!running);
    cmdStpDown_->setVisible(running);
    cmdReFind_->setEnabled(!running);
    cmdOK_->setEnabled(false);
    lblState_->setText(QString());
    lblState_->setVisible(running);
    if (!running) {
        pBar_->hide();
        Form_Resize();
        ListView1_Click();
    }
}

void FrmDownLd::CmdOK_Click() {
    if (running_) return;
    setRunning(true);
    // Each batch gets a new downloader with fresh connections, so nothing is left over from an
    // earlier one.
    delete tg_;
    tg_ = new clsDownLoad(this);
    connect(tg_, &clsDownLoad::GetData, this, &FrmDownLd::tg_GetData);
    connect(tg_, &clsDownLoad::ErrMassage, this, &FrmDownLd::tg_ErrMassage);
    connect(tg_, &clsDownLoad::DownLoadOver, this, [this] { downloadDone_ = true; });
    stopRequested_ = false;
    userStopped_ = false;
    // The counters feed the summary at the end.
    imported_ = 0;
    missing_ = 0;
    failed_ = 0;
    TreeChangeMark changing;

    const int n = listView1_->topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        if (listView1_->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
        // Re-enabled for each book because fetch disables it during import.
        cmdStpDown_->setEnabled(true);
        // The first false ends the batch. Checked rows after it are not tried.
        if (!fetch(i)) break;
    }
    // The trees are rebuilt once per batch, not once per book.
    if (imported_ > 0) RebuildMainTreesAfterImport();

    // fetch sets the digest for each book. It is cleared so it does not outlive the batch.
    App().StrgPswdDigest.clear();
    setRunning(false);
    // A close asked for during the batch happens now, without a summary. Because running_ is false
    // again, closeEvent stores the layout this time.
    if (closeAfterBatch_) {
        close();
        return;
    }
    const ebook_library::BatchOutcome outcome{userStopped_, imported_, missing_, failed_};
    UI().MsgBox(outcome.Text(), outcome.Style());
}

// Returns false to end the batch (a lookup error, a stop, or a transfer that did not open) and
// true to go on. A book that is not found returns true while its row stays checked.
bool FrmDownLd::fetch(int index) {
    QTreeWidgetItem* item = listView1_->topLevelItem(index);
    const QString key = item->data(0, kKeyRole).toString();
    ebook_library::Book book;
    try {
        book = ebook_library::BookOf(ebook_library::ItemId(key));
    } catch (const dao::DaoError& e) {
        UI().MsgBox(e.Description(), vb::Critical);
        stopRequested_ = true;
    }
    App().StrgPswdDigest = book.digest;
    currentBookName_ = book.name;
    // A stopped batch passes over the items left; they stay checked.
    if (stopRequested_ || !book.found) return !stopRequested_;

    const QString staging = EbookStagingPath();
    // Removing the staging file first keeps an earlier book's file from being imported as this
    // one.
    QFile::remove(staging);
    tg_->setURL(book.url);
    tg_->setSaveFile(staging);
    lblState_->setText(ebook_library::ConnectingText());
    // Lets the connecting text paint before the transfer begins.
    DoEvents();
    // Drops any connection left from the previous book before opening this one.
    tg_->CloseAll();
    tg_->Execute();
    DoEvents();
    if (stopRequested_ || !tg_->IsOpen()) {
        // A transfer that did not open counts as failed unless the user stopped it. Either way the
        // rest of the batch is given up.
        if (!userStopped_) ++failed_;
        return false;
    }

    const int status = tg_->StatusCode();
    if (status == 404 || status == 410) {
        // The server has no such file: passed over, and counted in the batch's outcome.
        ++missing_;
        tg_->CloseAll();
    } else {
        // A negative length means the server gave none.
        contentLength_ = tg_->ContentLength();
        lblState_->setText(ebook_library::StartText(currentBookName_, qMax<qint64>(0, contentLength_)));
        // Without a length the bar only shows that something is going on.
        pBar_->setRange(0, contentLength_ >= 0 ? int(qMin<qint64>(contentLength_ + 1, INT_MAX)) : 0);
        pBar_->setValue(0);
        pBar_->show();
        Form_Resize();
        // DownLoadOver sets this and tg_ErrMassage clears it. Success needs both this flag and
        // StartDownLoad's result.
        downloadDone_ = false;
        const bool saved = tg_->StartDownLoad();
        DoEvents();
        if (saved && downloadDone_) {
            // From here there is no transfer left for the stop button to break.
            cmdStpDown_->setEnabled(false);
            QString error;
            QString notice;
            // ImportDownloaded returns 0 on success and otherwise fills error.
            if (ebook_library::ImportDownloaded(book, key, &error, &notice) == 0) {
                ++imported_;
                if (!notice.isEmpty())
                    UI().MsgBox(Translated(QStringLiteral("电子文档“%1”：")).arg(currentBookName_) + notice,
                                vb::Exclamation);
                // The download-count column is found by its layout name. It is -1 when the user
                // has hidden that column.
                const int shownCount = int(columnNames_.indexOf(QStringLiteral("已下载")));
                if (shownCount >= 0)
                    item->setText(shownCount, QString::number(item->text(shownCount).toLongLong() + 1));
            } else {
                ++failed_;
                UI().MsgBox(
                    Translated(QStringLiteral("电子文档“%1”未能导入：")).arg(currentBookName_) + error,
                    vb::Critical);
            }
        } else if (!userStopped_) {
            ++failed_;
        }
    }
    DoEvents();
    // Every book handled here is unchecked: imported, missing or failed. A second start picks up
    // only the rows passed over.
    item->setCheckState(0, Qt::Unchecked);
    return true;
}

void FrmDownLd::tg_GetData(qint64 bytes) {
    // With the busy range the maximum is 0 and the bar is left alone. Otherwise bytes are capped
    // at the maximum.
    if (pBar_->maximum() > 0) pBar_->setValue(int(qMin<qint64>(bytes, pBar_->maximum())));
    lblState_->setText(ebook_library::ProgressText(currentBookName_, bytes, qMax<qint64>(0, contentLength_)));
}

void FrmDownLd::tg_ErrMassage(const QString& text) {
    downloadDone_ = false;
    // If the error comes during StartDownLoad, fetch counts this book as failed and the next fetch
    // ends the batch at once. If it comes during Execute, the open check ends it.
    stopRequested_ = true;
    UI().MsgBox(text, vb::Critical);
}

void FrmDownLd::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The batch must wind down first; the window closes when it has.
        event->ignore();
        if (!confirmStop()) return;
        closeAfterBatch_ = true;
        stopRequested_ = true;
        if (tg_) tg_->CloseAll();
        return;
    }
    Form_Unload();
    event->accept();
}

void FrmDownLd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}
