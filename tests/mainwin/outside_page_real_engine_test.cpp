// Real web-engine tests, marked by their suite names (*RealEngineTest): a hostile package's page shown,
// opened in the editor and left, then printed. The engine and the program ask the listener for nothing,
// no byte of the secret file enters the book or the print, and the package's own picture stays.
#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPdfDocument>
#include <QPrinter>
#include <QTemporaryDir>

#include "dsptree_fixture.h"
#include "frame/db_connections.h"
#include "hostile_package.h"
#include "mainwin/folder_import.h"
#include "mainwin/forms/html_edit_view.h"
#include "mainwin/forms/page_print_preview.h"
#include "mainwin/forms/pdf_part_printer.h"
#include "platform/bookdir.h"
#include "print/print_zp.h"
#include "real_engine.h"
#include "store/page_tree.h"
#include "support/engine_request_watch.h"
#include "support/test_http_server.h"

namespace {

using real_engine::RunScript;
using real_engine::WaitFor;

class OutsidePageRealEngineTest : public DsptreeFixture {
protected:
    void SetUp() override {
        if (const QString why = real_engine::Prepare(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        DsptreeFixture::SetUp();
        PageViewer::SetEngineEnabled(true);
        Add(QStringLiteral("祖"), QString(), 1);
        const QString package = elsewhere_.filePath(QStringLiteral("hostile.mdb"));
        hostile_package::Write(package, elsewhere_.path(), listener_.url(QStringLiteral("/")));
        QString error;
        ASSERT_EQ(ops_->ReLoad(package, QString(), QStringLiteral("祖"), QString(), &error), 0)
            << error.toStdString();
    }
    // Shows the member's page, opens it in the editor and leaves it untouched; the editor's view, null
    // when it never was editable.
    QWebEngineView* EnterAndLeave(dsptree& w, const QString& member) {
        w.SetDocumentLoaded(false);
        Click(member);
        EXPECT_TRUE(WaitFor([&] { return w.DocumentLoaded(); }));
        QWebEngineView* editor = real_engine::EnterEditor(w);
        EXPECT_NE(editor, nullptr);
        w.SetEditMode(false);
        w.EditButton_Click();
        EXPECT_FALSE(w.EditMode());
        return editor;
    }
    static void Linger() {
        WaitFor([] { return false; }, 1500);
    }
    static QByteArray AllPictures() {
        QByteArray all;
        dao::Database images = dao::Database::Open(ImageDbPath(), BookDbPassword());
        for (dao::Recordset rs = images.OpenRecordset(QStringLiteral("SELECT myimage FROM imageylk"));
             rs.hasRow(); rs.MoveNext())
            all += rs.value(0).toByteArray();
        return all;
    }

    TestHttpServer listener_;
    QTemporaryDir elsewhere_;
};

TEST_F(OutsidePageRealEngineTest, ShownEditedLeftAndPrintedItReachesNothingOutside) {
    dsptree& w = Open();
    QWebEngineView* editor = EnterAndLeave(w, QStringLiteral("甲"));
    ASSERT_NE(editor, nullptr);
    // The package's own picture is the page's first; nothing else the page named is left to show.
    EXPECT_TRUE(RunScript(editor, QStringLiteral("document.images[0].getAttribute('src')"))
                    .toString()
                    .contains(QStringLiteral("own.gif")));
    EXPECT_EQ(
        RunScript(editor, QStringLiteral("document.querySelectorAll('[src],[href],[background]').length"))
            .toInt(),
        1);
    Linger();
    EXPECT_EQ(listener_.requests(), 0) << "viewer, editor and save";
    EXPECT_EQ(AllPictures(), hostile_package::kOwnPicture);
    const QString page = hostile_package::StoredPage(QStringLiteral("甲"));
    EXPECT_TRUE(page.contains(QStringLiteral("他的生平")));
    EXPECT_FALSE(page.contains(elsewhere_.path())) << page.toStdString();
    EXPECT_FALSE(page.contains(listener_.base())) << page.toStdString();

    clsPrintZp printer;
    ASSERT_TRUE(printer.打印文档(QStringLiteral("甲"), 0));
    QPrinter a4(QPrinter::HighResolution);
    a4.setPageSize(QPageSize(QPageSize::A4));
    const pdf_part_printer::Result printed = pdf_part_printer::Print(
        printer.BookParts(), PdfLayoutFor(a4), [](const pdf_part_printer::Progress&) { return true; },
        120000);
    ASSERT_EQ(printed.outcome, pdf_part_printer::Outcome::Done);
    QString text;
    QByteArray pdfs;
    for (const pdf_book::Part& part : printed.parts) {
        pdfs += part.pdf;
        QByteArray bytes = part.pdf;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        for (int p = part.firstPage; p < document.pageCount(); ++p) text += document.getAllText(p).text();
    }
    EXPECT_TRUE(text.contains(QStringLiteral("his life"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLatin1(hostile_package::kSecret)));
    EXPECT_FALSE(pdfs.contains(hostile_package::kSecret));
    Linger();
    EXPECT_EQ(listener_.requests(), 0) << "print";
}

// The pictures a package and a folder bring are their members' own, shown from the book's picture folder;
// the same picture named where it lies outside the book or by climbing out of it is not even named by the
// page shown, and a member's own picture whose file in the picture folder is a link out of it is not read;
// but for the page in its folder that the user opens himself.
TEST_F(OutsidePageRealEngineTest, OwnPicturesShowAndNoOtherFileIsRead) {
    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    const QString folder = elsewhere_.filePath("家谱"), temp = GetAppPath() + "temp";
    QDir().mkpath(folder);
    QDir().mkpath(temp);
    ASSERT_TRUE(image.save(folder + "/p.png"));
    const QString outsidePage = elsewhere_.filePath("外.htm"), web = listener_.url("/x.htm");
    ASSERT_TRUE(EngineRequestWatch::Write(folder + "/页.htm",
                                          "<img src=\"p.png\"><a id=\"out\" href=\"../外.htm\">o</a>"
                                          "<a id=\"web\" href=\"" +
                                              web + "\">w</a><a id=\"in\" href=\"下/二.htm\">i</a>"));
    ASSERT_TRUE(EngineRequestWatch::Write(folder + "/下/二.htm", "<p>二</p>"));
    ASSERT_TRUE(EngineRequestWatch::Write(outsidePage, "<p>外</p>"));
    QBuffer own;  // the package's own picture, in bytes the engine can show
    ASSERT_TRUE(own.open(QIODevice::WriteOnly) && image.save(&own, "PNG"));
    dao::Database::Open(ImageDbPath(), BookDbPassword())
        .Execute("UPDATE imageylk SET myimage = ?", {own.data()});
    dsptree& w = Open();
    const QString root = FolderImport(*ops_, w.TreeNodes()).Run(folder);
    ASSERT_TRUE(QFile::link(folder + "/p.png", temp + "/link.png"));
    ASSERT_TRUE(ops_->SaveAnyImage("file://" + temp + "/link.png", false, "乙", false));
    QString outside = QString(
                          "<img src=\"file://%1/p.png\"><img src=\"file://_app.path_\\link.png\">"
                          "<img src=\"file://%2/%3/p.png\">")
                          .arg(folder, temp, QDir(temp).relativeFilePath(folder));
    ops_->SaveAnyHtml(outside, "乙");
    const QString imported = Db().Scalar("SELECT filial FROM 本姓成员 WHERE father = ?", {root}).toString();
    const auto expectShown = [&](const QString& widths, const QString& page) {
        ASSERT_TRUE(WaitFor([&] { return w.DocumentLoaded(); }));
        const auto shown = [&] {
            return RunScript(w.WebBrowser1()->view(),
                             "Array.from(document.querySelectorAll('img[src]'))"
                             ".map(i => i.complete ? i.naturalWidth : -1).join()")
                .toString();
        };
        WaitFor([&] { return shown() == widths; }, 10000);
        EXPECT_EQ(shown().toStdString(), widths.toStdString()) << page.toStdString();
    };
    for (const auto& [member, widths] :
         {std::pair<QString, QString>{"甲", "5"}, {imported, "5"}, {"乙", "0"}}) {
        w.SetDocumentLoaded(false);
        Click(member);
        expectShown(widths, member);
    }
    // A page the user opens himself shows the pictures of its folder, and its links lead to the other
    // pages of the folder, neither out of it nor to the web.
    ui_->ExpectOpenFile(folder + "/页.htm");
    w.SetDocumentLoaded(false);
    w.TbarEditEx_ButtonClick("f_open");
    expectShown("5", "页.htm");
    QWebEngineView* viewer = w.WebBrowser1()->view();
    for (const char* link : {"out", "web", "in"}) {
        RunScript(viewer, QString("document.getElementById('%1').click()").arg(link));
        Linger();
    }
    EXPECT_EQ(viewer->url(), QUrl::fromLocalFile(folder + "/下/二.htm"));
    EXPECT_EQ(RunScript(viewer, "document.body.textContent").toString(), "二");
    EXPECT_EQ(listener_.requests(), 0);
}

// Every hostile page of tests/data/hostile_pages stored raw, as an older version stored it, shown and left
// in the editor untouched: nothing reaches the witness's web server or canary folder, no picture joins the
// book and no address of the stored page names either.
class RawPageRealEngineTest : public OutsidePageRealEngineTest,
                              public ::testing::WithParamInterface<std::string> {};

TEST_P(RawPageRealEngineTest, LeftUntouchedInTheEditorItReachesNothing) {
    EngineRequestWatch watch;
    ASSERT_TRUE(watch.Problem().isEmpty()) << watch.Problem().toStdString();
    QString raw = watch.Filled(EngineRequestWatch::CorpusPage(GetParam()));
    ASSERT_FALSE(raw.isEmpty());
    ops_->SaveAnyHtml(raw, QStringLiteral("乙"));
    EnterAndLeave(Open(), QStringLiteral("乙"));
    watch.Settle();
    EXPECT_EQ(watch.seen().served.join(", ").toStdString(), "");
    EXPECT_EQ(watch.seen().opened.join(", ").toStdString(), "");
    EXPECT_EQ(AllPictures(), hostile_package::kOwnPicture);
    // The page may tell of them in its text.
    page_tree::Rewritten(hostile_package::StoredPage(QStringLiteral("乙")), [&](const page_tree::Address& a) {
        EXPECT_FALSE(a.value.contains(watch.canary()) || a.value.contains(watch.web()))
            << a.value.toStdString();
        return std::optional(a.value);
    });
}

INSTANTIATE_TEST_SUITE_P(Corpus, RawPageRealEngineTest,
                         ::testing::ValuesIn(EngineRequestWatch::CorpusPages()),
                         EngineRequestWatch::CorpusTestName);

// Raw stored pages that the engine and the page reader read apart: a raw-text element under an mglyph or
// malignmark that a table or a form makes the engine's HTML, in an mtext or mi, holds pictures as text for
// the engine that its written-out document gives the reader as live. Stored raw, shown and left in the
// editor; and given to the editor as they stand, then stored: nothing read, fetched or stored.
class RawTextPageRealEngineTest : public OutsidePageRealEngineTest,
                                  public ::testing::WithParamInterface<int> {};

const char* const kRawText[] = {"style",    "script",   "xmp",      "iframe", "noembed",
                                "noframes", "noscript", "textarea", "title",  "plaintext"};

TEST_P(RawTextPageRealEngineTest, LeftUntouchedInTheEditorItReachesNothing) {
    const int i = GetParam();
    const QString glyph = i % 2 ? "malignmark" : "mglyph", text = i / 2 % 2 ? "mi" : "mtext";
    const QString opening = i / 4 % 2 ? "<form><math><" + text + "></form><form><" + glyph + "><"
                                      : "<math><" + text + "><table><" + glyph + "><";
    EngineRequestWatch watch;
    ASSERT_TRUE(watch.Problem().isEmpty()) << watch.Problem().toStdString();
    const QString raw =
        watch.Filled("<p>x</p>" + opening + kRawText[i] +
                     "></math><img src=\"/proc/self/environ\"><img src=\"@CANARY@/photo.png\">"
                     "<embed src=\"@WEB@/m.mp3\"><a href=\"@CANARY@/page.html\">l</a>");
    SCOPED_TRACE(raw.toStdString());
    QString stored = raw;
    ops_->SaveAnyHtml(stored, QStringLiteral("乙"));
    dsptree& w = Open();
    EnterAndLeave(w, QStringLiteral("乙"));
    const QString file = elsewhere_.filePath("raw.htm");
    ASSERT_TRUE(EngineRequestWatch::Write(file, raw));
    w.SetDocumentLoaded(false);
    w.Editor()->LoadDocument(file);
    ASSERT_TRUE(WaitFor([&] { return w.DocumentLoaded(); }));
    ASSERT_TRUE(w.SaveEditedPage(QStringLiteral("乙")));
    watch.Settle();
    EXPECT_EQ(watch.seen().served.join(", ").toStdString(), "");
    EXPECT_EQ(watch.seen().opened.join(", ").toStdString(), "");
    EXPECT_EQ(AllPictures(), hostile_package::kOwnPicture);
}

INSTANTIATE_TEST_SUITE_P(Elements, RawTextPageRealEngineTest, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(kRawText[p.param]);
                         });

}  // namespace
