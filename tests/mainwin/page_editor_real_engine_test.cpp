// Real web-engine tests of the page editor, marked by their suite name (PageEditorRealEngineTest): a
// page written in the editor, saved by clicking another member and read back from the book.
#include <gtest/gtest.h>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "dsptree_fixture.h"
#include "frame/builtin_seeds.h"
#include "frame/db_connections.h"
#include "frame/text_scramble.h"
#include "mainwin/dhtml_edit.h"
#include "mainwin/forms/frm_prop.h"
#include "mainwin/forms/html_edit_view.h"
#include "platform/bookdir.h"
#include "real_engine.h"
#include "store/picture_refs.h"
#include "support/test_http_server.h"

namespace {

using real_engine::RunScript;
using real_engine::WaitFor;

// Each test starts from two members, 乙 added under 甲, with a stored page for 甲 whose body holds
// the text 旧的生平, and with the real engine switched on for the page viewer.
class PageEditorRealEngineTest : public DsptreeFixture {
protected:
    void SetUp() override {
        // Prepare runs before the fixture's own SetUp, so a machine without the engine skips the
        // test before any book is built; GTEST_SKIP inside SetUp also keeps the test body from
        // running.
        if (const QString why = real_engine::Prepare(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        DsptreeFixture::SetUp();
        PageViewer::SetEngineEnabled(true);
        Add(QStringLiteral("甲"), QString(), 1);
        Add(QStringLiteral("乙"), QStringLiteral("甲"), 2);
        QString page =
            QStringLiteral("<html><head><title>甲</title></head><body><p>旧的生平</p></body></html>");
        // The stored text gives the editor something to start from: the pop-up test selects words
        // inside it, and the last test checks that it survives the save.
        ops_->SaveAnyHtml(page, QStringLiteral("甲"));
    }

    // 甲's page in the editor: the editor's view once it takes input, null when it never does.
    QWebEngineView* EditFirstPage(dsptree& w) {
        w.activateWindow();
        Click(QStringLiteral("甲"));
        // A page that never loads gives null, so callers fail at their ASSERT_NE instead of
        // waiting on an editor that never came; WaitFor's limit here is its default 30 s.
        if (!WaitFor([&] { return w.DocumentLoaded(); })) return nullptr;
        QWebEngineView* view = real_engine::EnterEditor(w);
        // The focus proxy is the widget that Type sends its input-method event to, so the view is
        // only returned once the engine has made it.
        if (!view || !WaitFor([&] { return view->focusProxy() != nullptr; })) return nullptr;
        return view;
    }
    // The caret at the end of the body.
    static void CaretAtEnd(QWebEngineView* view) {
        // Selecting the body's contents and collapsing the range to its end (false) leaves a caret
        // after the last text, so typed words are appended; the trailing true gives the script a
        // plain result.
        RunScript(view, QStringLiteral("var r = document.createRange(); r.selectNodeContents(document.body);"
                                       "r.collapse(false); var s = getSelection(); s.removeAllRanges();"
                                       "s.addRange(r); true;"));
    }
    // Selects the first text node in document order that contains word; a word split over two text
    // nodes is not found, and the selection is then left as it was.
    static void Select(QWebEngineView* view, const QString& word) {
        RunScript(view,
                  QStringLiteral(
                      "(function (word) {"
                      "  var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), n;"
                      "  while ((n = walk.nextNode())) {"
                      "    var i = n.data.indexOf(word);"
                      "    if (i < 0) continue;"
                      "    var r = document.createRange(); r.setStart(n, i); r.setEnd(n, i + word.length);"
                      "    var s = getSelection(); s.removeAllRanges(); s.addRange(r); return true;"
                      "  }"
                      "  return false;"
                      "})('%1')")
                      .arg(word));
    }
    // Typed as an input method commits it (the engine's widget takes no plain key clicks offscreen).
    static void Type(QWebEngineView* view, const QString& text) {
        QWidget* target = view->focusProxy();
        target->setFocus();
        // A commit string with no preedit inserts the whole text in one step, as an input method
        // does when it finishes a composition.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(target, &commit);
    }
};

// With the mouse never moved: typing offers undo, selecting everything offers copy.
TEST_F(PageEditorRealEngineTest, ButtonsFollowTypingAndSelectingWithoutTheMouse) {
    dsptree& w = Open();
    QWebEngineView* view = EditFirstPage(w);
    ASSERT_NE(view, nullptr);
    QAction* undo = w.ToolbarButton(QStringLiteral("b_undo"));
    QAction* copy = w.ToolbarButton(QStringLiteral("b_copy"));
    // The page's first statuses: nothing typed, nothing selected.
    ASSERT_TRUE(WaitFor([&] { return !undo->isEnabled() && !copy->isEnabled(); }));

    // The caret is placed first, so the typed words go at the end of the page.
    CaretAtEnd(view);
    Type(view, QStringLiteral("新写的一句"));
    // Copy stays off after typing because the caret is collapsed and nothing is selected; only
    // undo has a reason to change.
    EXPECT_TRUE(WaitFor([&] { return undo->isEnabled(); }, 10000));
    EXPECT_FALSE(copy->isEnabled());

    // Select-all goes through the menu action, so copy can only become enabled through the
    // editor's own status updates.
    w.MenuItem(QStringLiteral("edit_selectall"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return copy->isEnabled(); }, 10000));
    // The reverse of EnterEditor's SetEditMode(true) then EditButton_Click, leaving the editor
    // before the test ends.
    w.SetEditMode(false);
    w.EditButton_Click();
}

// The pop-up commands that read the page, chosen by a right click on the selected words: the engine
// answers no script inside its own event, and each command is done at once.
TEST_F(PageEditorRealEngineTest, PopUpCommandsReadThePageAtOnce) {
    dsptree& w = Open();
    QWebEngineView* view = EditFirstPage(w);
    ASSERT_NE(view, nullptr);
    // Records the FrmLittle request as the form parameter and the run type joined by '#'; the
    // check after the loop expects 甲%生平#10.
    QString request;
    ui_->ExpectForm(QStringLiteral("FrmLittle"), [&](QObject*) {
        request = App().FormParamString + QLatin1Char('#') + QString::number(App().LittleRunType);
        return 1;
    });
    // The form is not shown, so Form_Activate is called by hand; it reads the page at that moment,
    // which is the read that has to finish at once.
    ui_->ExpectForm(QStringLiteral("frmProp"), [](QObject* form) {
        static_cast<frmProp*>(form)->Form_Activate();  // as its showing does: reads the page
        return 1;
    });
    // Each round selects a word inside 旧的生平, right-clicks it and triggers one command from the
    // pop-up; after the loop the checks expect 旧的 on the clipboard, 生平 in the page-key request and
    // 旧的 as 乙's father.
    for (const auto& [item, word] : {std::pair{"edit_pagekey", "生平"}, std::pair{"edit_nodename", "旧的"},
                                     std::pair{"edit_pagebg", "平"}}) {
        Select(view, QString::fromUtf8(word));
        // Copy being enabled shows that the editor has seen the new selection before the right
        // click is sent.
        ASSERT_TRUE(WaitFor([&] { return w.ButtonEnable(decmd::kCopy); }));
        // A point 2 px inside the top-left corner of the selection's box, in view coordinates, so
        // the right click lands on the selected word.
        const QVariantList at =
            RunScript(view, QStringLiteral("var r = getSelection().getRangeAt(0)"
                                           ".getBoundingClientRect(); [r.x + 2, r.y + 2]"))
                .toList();
        // Stays -1 until the command has run; the wait below ends as soon as it is set.
        qint64 took = -1;
        // The hook takes the place of showing the menu. The command is triggered and timed from
        // inside the right-click handling, so a command that waited for a script reply would run
        // past the 1000 ms limit.
        w.popupMenu = [&](QMenu*, const QPoint&) {
            QElapsedTimer clock;
            clock.start();
            w.MenuItem(QString::fromLatin1(item))->trigger();
            took = clock.elapsed();
        };
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {},
                          QPoint(at.value(0).toInt(), at.value(1).toInt()));
        // 20 s for the right click to reach the hook; the item name in the message tells which
        // round failed.
        ASSERT_TRUE(WaitFor([&] { return took >= 0; }, 20000)) << item;
        EXPECT_LT(took, 1000) << item;
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("旧的"));
    EXPECT_EQ(request, QStringLiteral("甲%生平#10"));
    EXPECT_EQ(FatherOf(QStringLiteral("乙")), QStringLiteral("旧的"));
}

// Edits 甲's page with typed, bold and pictured content and page properties, then checks the stored
// HTML, the image store and a fresh display from the book.
TEST_F(PageEditorRealEngineTest, APageWrittenWithBoldTextAndAPictureComesBackFromTheBook) {
    dsptree& w = Open();
    QWebEngineView* view = EditFirstPage(w);
    ASSERT_NE(view, nullptr);
    HtmlEditView* editor = w.Editor();

    CaretAtEnd(view);
    // Two commits, Latin then Chinese; the wait checks that they arrive next to each other as
    // Hello王氏.
    Type(view, QStringLiteral("Hello"));
    Type(view, QStringLiteral("王氏"));
    ASSERT_TRUE(WaitFor([&] {
        return RunScript(view, QStringLiteral("document.body.innerText"))
            .toString()
            .contains(QStringLiteral("Hello王氏"));
    }));

    // The statuses come from the page: bold is offered over a selection, latched once applied.
    Select(view, QStringLiteral("Hello"));
    ASSERT_TRUE(WaitFor([&] { return w.ButtonEnable(decmd::kCopy); }));
    // Bold is checked as soon as copy is enabled, because both statuses follow the same selection.
    EXPECT_TRUE(w.ButtonEnable(decmd::kBold));
    w.TbarEditEx_ButtonClick(QStringLiteral("b_b"));
    // Waited for rather than read at once, since the latched status only comes back from the page
    // after the click.
    ASSERT_TRUE(WaitFor([&] { return editor->QueryStatus(decmd::kBold) == decmd::kStatusLatched; }));

    // The picture sits in its own temporary directory outside the book, so the save has to copy it
    // in; the directory is removed when the test ends.
    QTemporaryDir photos;
    const QString picture = photos.filePath(QStringLiteral("先祖像.png"));
    // 6 by 4 pixels: the last check reads a naturalWidth of 6 to show that this picture is the one
    // displayed.
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    ASSERT_TRUE(image.save(picture));
    QFile pictureFile(picture);
    ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
    // These bytes are what the test server returns and what the image store must hold for both
    // pictures.
    const QByteArray pictureBytes = pictureFile.readAll();
    CaretAtEnd(view);
    // Queues the file dialog's answer for the b_img button, so inserting the picture needs no
    // user.
    ui_->ExpectOpenFile(picture);
    w.TbarEditEx_ButtonClick(QStringLiteral("b_img"));
    ASSERT_TRUE(
        WaitFor([&] { return RunScript(view, QStringLiteral("document.images.length")).toInt() == 1; }));
    // One from the web, pasted: the editor does not ask for it, the save fetches it.
    TestHttpServer web;
    // Every path under /pics/ gets the same PNG bytes.
    web.answer("/pics/", "200 OK", pictureBytes, "image/png");
    // setMimeData hands ownership of the data to the clipboard.
    auto* pasted = new QMimeData;
    pasted->setHtml(QStringLiteral("<img src=\"%1\">").arg(web.url(QStringLiteral("/pics/w.png"))));
    QGuiApplication::clipboard()->setMimeData(pasted);
    w.TbarEditEx_ButtonClick(QStringLiteral("b_paste"));
    ASSERT_TRUE(
        WaitFor([&] { return RunScript(view, QStringLiteral("document.images.length")).toInt() == 2; }));
    // No request after the paste: the editor shows the address without fetching it, and the single
    // fetch checked later comes from the save.
    EXPECT_EQ(web.requests(), 0);

    // Page properties: a colour, and the same picture as a fixed background.
    PageProperties properties = editor->ReadPageProperties();
    EXPECT_EQ(properties.title, QStringLiteral("甲"));
    // A colour that was never set reads back empty.
    EXPECT_EQ(properties.colours[0], QString());
    properties.colours[0] = QStringLiteral("#FFFFEE");
    properties.background = picture;
    properties.fixedBackground = true;
    editor->WritePageProperties(properties);
    EXPECT_TRUE(editor->ReadPageProperties().fixedBackground);

    // The screenshot is only taken when the variable is set; the 500 ms wait lets the window
    // repaint first.
    if (const QString shots = qEnvironmentVariable("QENTARA_SCREENSHOT_DIR"); !shots.isEmpty()) {
        WaitFor([] { return false; }, 500);
        w.grab().save(QDir(shots).filePath(QStringLiteral("page_editor.png")));
    }

    // Clicking another member stores the page with its picture.
    Click(QStringLiteral("乙"));
    // Clicking another member also ends edit mode.
    EXPECT_FALSE(w.EditMode());
    QString stored;
    ASSERT_FALSE(ops_->GetAnyHtmlCode(QStringLiteral("甲"), stored));
    EXPECT_TRUE(stored.contains(QStringLiteral("旧的生平")));
    EXPECT_TRUE(stored.contains(QRegularExpression(QStringLiteral("<b>Hello</b>王氏"))));
    // The stored page declares GB18030, the same declaration that the save plan tests expect.
    EXPECT_TRUE(stored.contains(QStringLiteral("<meta charset=\"GB18030\">"), Qt::CaseInsensitive));
    EXPECT_TRUE(stored.contains(QStringLiteral("bgcolor=\"#FFFFEE\""), Qt::CaseInsensitive))
        << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("background-attachment: fixed")));
    EXPECT_TRUE(
        stored.contains(QStringLiteral("background=\"file://") + picture_refs::TempFolder() + picture));
    // Both pictures, the local file and the pasted one, must be stored under 甲 with the original
    // bytes. The path column is matched with the stored reference passed through DecodeText with
    // StoreKey, as the save writes it.
    dao::Database images = dao::Database::Open(ImageDbPath(), BookDbPassword());
    for (const QString& source :
         {QStringLiteral("file://") + picture, web.url(QStringLiteral("/pics/w.png"))})
        EXPECT_EQ(images
                      .Scalar(QStringLiteral("SELECT \"myimage\" FROM \"imageylk\" WHERE \"filial\" = ? AND "
                                             "\"imagepath\" = ?"),
                              {QStringLiteral("甲"),
                               DecodeText(picture_refs::StoredReference(source, false), StoreKey())})
                      .toByteArray(),
                  pictureBytes)
            << source.toStdString();
    // Exactly one request in total: the save fetched the pasted picture once.
    EXPECT_EQ(web.requests(), 1);

    // Shown again from the book, with the temp folder emptied: text, bold run and picture are there.
    QDir(picture_refs::TempFolder()).removeRecursively();
    // Reset, so the wait below sees the new load and not the earlier one.
    w.SetDocumentLoaded(false);
    Click(QStringLiteral("甲"));
    ASSERT_TRUE(WaitFor([&] { return w.DocumentLoaded(); }));
    // The viewer's copy is written to ltmp.htm in GB18030 and is decoded the same way before the
    // check.
    QFile page(GetAppPath() + QStringLiteral("ltmp.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString written = QStringDecoder("GB18030").decode(page.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("<b>Hello</b>王氏"))) << written.toStdString();
    QWebEngineView* viewer = w.WebBrowser1()->view();
    ASSERT_TRUE(WaitFor([&] {
        return RunScript(viewer,
                         QStringLiteral(
                             "document.querySelector('b') ? document.querySelector('b').textContent : ''")) ==
               QStringLiteral("Hello");
    }));
    // The temp folder was emptied, so a width of 6 shows that the picture was written back out
    // from the image store.
    EXPECT_TRUE(WaitFor([&] {
        return RunScript(viewer,
                         QStringLiteral("document.images.length ? document.images[0].naturalWidth : 0"))
                   .toInt() == 6;
    }));
}

}  // namespace
