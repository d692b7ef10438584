// The page save's transformation: what the user put in to stored references, the files to store, the
// member's own pictures kept, the character set declaration, the media insertion.
#include <gtest/gtest.h>

#include "mainwin/imported_page.h"
#include "mainwin/page_save_plan.h"
#include "store/outside_page.h"
#include "store/page_tree.h"
#include "support/temp_book.h"

namespace {

using page_save::BuildPageSave;
using page_save::DomFacts;

// The declaration the save adds, in this exact spelling; the charset test expects it to be added
// only once.
const QString kMeta = QStringLiteral("<meta charset=\"GB18030\">");

class PageSavePlanTest : public ::testing::Test {
protected:
    // The book's picture folder; held references under T()/family are the member's own.
    QString T() const { return book_.path() + QStringLiteral("temp"); }
    TempBook book_;
};

// Every address of the stored page, in page order, as the reader gives them.
QStringList AddressesOf(const QString& html) {
    QStringList addresses;
    // The callback returns each address unchanged, so only the order of visits, which is page
    // order, is recorded.
    page_tree::Rewritten(html, [&](const page_tree::Address& address) -> std::optional<QString> {
        addresses << address.value;
        return address.value;
    });
    return addresses;
}

TEST_F(PageSavePlanTest, TheUsersAdditionsAreStoredTheOwnPicturesKeptAndTheRestGoes) {
    const QString t = T();
    struct Row {
        QString element;
        QString address;
        bool held;       // in the page when the edit began
        QString stored;  // "": the attribute goes
    };
    // The body row must come first because it starts facts.html; every later row is added to the
    // body.
    const Row rows[] = {
        {"body", "file:///home/u/bg.jpg", false, "file://_app.bg_\\home\\u\\bg.jpg"},
        // Put in during the edit: files, from the web, relative to the document, a medium, a linked file.
        {"img", "file:///home/u/a b.png", false, "file://_app.path_\\home\\u\\a b.png"},
        {"img", "http://host/pics/w.jpg", false, "file://_app.path_\\pics\\w.jpg"},
        {"img", "rel/y.png", false, "file://_app.path_\\open\\rel\\y.png"},
        {"embed", "/music/a.mp3", false, "file://_app.path_\\music\\a.mp3"},
        {"a", "/docs/d.pdf", false, "file://_app.path_\\docs\\d.pdf"},
        {"img", "file:///home/u/again.png", true, "file://_app.path_\\home\\u\\again.png"},  // by a command
        {"img", "file:///home/u/q.png?v=2", false, ""},
        {"img", "javascript:x", false, ""},
        {"img", "data:text/html,x", false, ""},
        // Held: the member's own picture by its stored reference, whatever spells it; the rest goes.
        {"img", "file://" + t + "/family/x.png", true, "file://_app.path_\\family\\x.png"},
        {"img", "file://_app.bg_\\family\\x.png", true, "file://_app.path_\\family\\x.png"},
        {"img", "file://" + t + "/other.png", true, ""},
        {"img", "file://" + t + "/family/../../zpdata.ctr", true, ""},
        {"img", "file:///etc/passwd", true, ""},
        {"img", " http://host/held.jpg\t", true, ""},
        {"a", "/docs/held.pdf", true, ""},
        // Kept whoever put them in.
        {"a", "http://web/x", true, "http://web/x"},
        {"a", "#top", true, "#top"},
        {"a", "mailto:a@b", true, "mailto:a@b"},
        {"img", "data:image/png;base64,AA", true, "data:image/png;base64,AA"},
    };
    DomFacts facts;
    facts.documentPath = QStringLiteral("/open/page.htm");
    // again.png is held at open and also put in by a command, and it is still stored as a new
    // file.
    facts.putIn = {QStringLiteral("file:///home/u/again.png")};
    QString body;
    QStringList expected;
    for (const Row& row : rows) {
        // Only the HTML gets the escaped form; heldAtOpen below is keyed by AddressKey of the raw
        // address.
        const QString value = row.address.toHtmlEscaped();
        if (row.element == "body")
            facts.html = "<html><head></head><body background=\"" + value + "\">";
        else if (row.element == "a")
            body += "<a href=\"" + value + "\">l</a>";
        else
            body += "<" + row.element + " src=\"" + value + "\">";
        if (row.held) facts.heldAtOpen.insert(page_save::AddressKey(row.address));
        if (!row.stored.isEmpty()) expected << row.stored;
    }
    facts.html += body + "</body></html>";

    // The second argument is the member's own stored references. x.png under T()/family matches it
    // in both spellings, and it comes back once in plan.kept, while other.png and the climb to
    // zpdata.ctr do not match.
    const page_save::Plan plan = BuildPageSave(facts, {QStringLiteral("file://_app.path_\\family\\x.png")});
    // Comparing joined strings gives a readable diff when the order or a value differs.
    EXPECT_EQ(AddressesOf(plan.html).join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_TRUE(plan.html.contains(kMeta));
    // The files follow page order, and only the body background has its flag set to true;
    // addresses that are kept, dropped or only held give no file.
    const QList<PageFileSource> files{
        {QStringLiteral("file:///home/u/bg.jpg"), true},
        {QStringLiteral("file:///home/u/a b.png"), false},
        {QStringLiteral("http://host/pics/w.jpg"), false},
        {QStringLiteral("file:///open/rel/y.png"), false},
        {QStringLiteral("file:///music/a.mp3"), false},
        {QStringLiteral("file:///docs/d.pdf"), false},
        {QStringLiteral("file:///home/u/again.png"), false},
    };
    EXPECT_EQ(plan.files, files);
    EXPECT_EQ(plan.kept, QStringList{QStringLiteral("file://_app.path_\\family\\x.png")});

    // Without a document a relative address put in names no file: it goes, and nothing is read.
    facts.documentPath.clear();
    facts.html = QStringLiteral("<img src=\"rel/y.png\"><a href=\"rel/d.pdf\">l</a>");
    facts.putIn = {QStringLiteral("rel/y.png"), QStringLiteral("rel/d.pdf")};
    const page_save::Plan alone = BuildPageSave(facts, {});
    EXPECT_EQ(AddressesOf(alone.html), QStringList());
    EXPECT_EQ(alone.files, QList<PageFileSource>());
}

// What the editor and the folder import store is the page reader's own writing, which a reading leaves
// as it is (and which is therefore proven and printed without one), its character set declared.
TEST_F(PageSavePlanTest, WhatIsStoredIsTheReadersWriting) {
    // Substituted into the last document by arg, so one page carries the member's own picture
    // through the reading.
    const QString picture = "file://" + T() + "/family/x.png";
    const char* const documents[] = {
        "<html><head></head><body><p>传</p></body></html>",
        "<html><head><title>t</title><style>p{color:red}</style></head><body "
        "bgcolor=\"#fff\">x</body></html>",
        "<!DOCTYPE html><html><head><meta charset=\"gb18030\"></head><body><p>x</p></body></html>",
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb18030\"></head>"
        "<body>x</body></html>",
        "<html lang=\"zh\"><body><p>x</p></body></html>",
        "<p>x</p>\r\n<pre>\n\ny</pre>",
        "<html><head></head><body><a href=\"http://h/x\">l</a><a href=\"#top\">t</a><a "
        "href=\"mailto:a@b\">m</a><img src=\"data:image/png;base64,AA\"></body></html>",
        "<html><head></head><body><table><tr><td>a&nbsp;\"b\"</td></tr></table><font "
        "size=\"4\">c</font></body></html>",
        "<html><head></head><body><img src=\"%1\"></body></html>",
    };
    for (const char* document : documents) {
        DomFacts facts;
        facts.html = QString::fromUtf8(document).arg(picture);
        const page_save::Plan plan =
            BuildPageSave(facts, {QStringLiteral("file://_app.path_\\family\\x.png")});
        // Cleaning the plan's HTML again with its kept list must change nothing, so what is stored
        // is already in the form that outside_page produces.
        EXPECT_EQ(outside_page::Cleaned(plan.html, plan.kept).toStdString(), plan.html.toStdString());
        // Case-insensitive because the inputs spell the charset gb18030 while kMeta spells it
        // GB18030.
        EXPECT_TRUE(plan.html.contains(QLatin1String("<meta charset=\"gb18030\">"), Qt::CaseInsensitive))
            << plan.html.toStdString();
    }
    // Plain text with CR LF, quotes, a no-break space, &, < and > and a 0x01 control character.
    const QString text = imported_page::CleanText(QStringLiteral("一\r\n\"二\"\u00a0&<三>\x01"), true);
    // CR LF becomes <br> and a newline, quotes stay, U+00A0 becomes &nbsp;, & < > are escaped, and
    // 0x01 becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(text.toStdString(),
              "<html><body>一<br>\n\"二\"&nbsp;&amp;&lt;三&gt;\xEF\xBF\xBD</body></html>");
    EXPECT_EQ(outside_page::Cleaned(text, {}), text);
}

// The meta goes right after the opening head tag, whatever its case or attributes. A <header> is
// not taken for a head, so a head is made, and a page with no head gets one at the front. A gb2312
// or GB18030 declaration already there leaves the page unchanged, but charset=utf-8 does not stop
// the insertion.
TEST_F(PageSavePlanTest, CharsetDeclarationIsAddedOnceWhateverTheCase) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("<HTML><HEAD><TITLE>a</TITLE></HEAD>"),
         QStringLiteral("<HTML><HEAD>") + kMeta + QStringLiteral("<TITLE>a</TITLE></HEAD>")},
        {QStringLiteral("<html><head lang=zh>\r\n<meta charset=utf-8></head>"),
         QStringLiteral("<html><head lang=zh>") + kMeta + QStringLiteral("\r\n<meta charset=utf-8></head>")},
        {QStringLiteral("<html><header>x</header><body>y</body></html>"),
         QStringLiteral("<html><head>") + kMeta +
             QStringLiteral("</head><header>x</header><body>y</body></html>")},
        {QStringLiteral("<p>x</p>"), QStringLiteral("<head>") + kMeta + QStringLiteral("</head><p>x</p>")},
        {QStringLiteral("<head><meta content='text/html; charset=gb2312'></head>"),
         QStringLiteral("<head><meta content='text/html; charset=gb2312'></head>")},
        {QStringLiteral("<head><meta charset=\"GB18030\"></head>"),
         QStringLiteral("<head><meta charset=\"GB18030\"></head>")},
    };
    for (const auto& [page, declared] : cases)
        EXPECT_EQ(page_save::WithCharsetDeclaration(page), declared) << page.toStdString();
}

TEST_F(PageSavePlanTest, MediaGoesBeforeTheBodyEndAndKeepsIt) {
    // The closing body tag is matched in any case and with a space before '>', and the embed goes
    // right before it; with no body tag the embed is appended at the end. The expected output has
    // two spaces after embed.
    EXPECT_EQ(page_save::InsertMediaBeforeBodyEnd(QStringLiteral("<BODY>x</BODY ></html>"),
                                                  QStringLiteral("/m/a.mp3")),
              QStringLiteral("<BODY>x<embed  src='/m/a.mp3'></BODY ></html>"));
    EXPECT_EQ(page_save::InsertMediaBeforeBodyEnd(QStringLiteral("<p>x</p>"), QStringLiteral("/m/a.swf")),
              QStringLiteral("<p>x</p><embed  src='/m/a.swf'>"));
}

}  // namespace
