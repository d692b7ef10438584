#include <gtest/gtest.h>

#include "frame/builtin_seeds.h"
#include "frame/text_scramble.h"
#include "store/outside_page.h"
#include "store/page_tree_limits.h"
#include "store/picture_refs.h"

namespace {

std::string S(const QString& text) {
    return text.toStdString();
}

// The page as a hostile sender writes it, and what the book keeps of it: the page read as the engine
// reads it and written again from what it keeps. What these tables expect changes only with
// page_tree::kEdition: pages proven the reader's writing by an earlier edition must be read again. The member
// brings two pictures: _app.path_\a.jpg and the background _app.bg_\bg.png.
TEST(OutsidePage, KeepsTheBroughtPicturesAndNothingThatLeadsOutside) {
    const QStringList brought{"file://_app.path_\\a.jpg", "file://_app.bg_\\bg.png"};
    struct Case {
        const char* page;
        const char* kept;
    };
    const Case cases[] = {
        // The pictures, media and files it brings, however the placeholder is written.
        {R"~(<img src="_app.path_/a.jpg"><img src='file:_app.path_\a.jpg'>)~",
         R"~(<img src="_app.path_/a.jpg"><img src="file:_app.path_\a.jpg">)~"},
        {R"~(<body background='_app.bg_\bg.png'>)~", R"~(<body background="_app.bg_\bg.png"></body>)~"},
        {R"~(<embed src="_app.path_\a.jpg" type=audio/mpeg><a href="file://_app.path_\a.jpg">f</a>)~",
         R"~(<embed src="_app.path_\a.jpg" type="audio/mpeg"><a href="file://_app.path_\a.jpg">f</a>)~"},
        // A placeholder it does not bring, or one that climbs out of its folder.
        {R"~(<img src="file://_app.path_\b.jpg"><img src="file://_app.path_\x\..\a.jpg">)~", "<img><img>"},
        {R"~(<img src="_app.path_/%2e%2e/a.jpg"><img src="_app.path_..\a.jpg">)~", "<img><img>"},
        // The web, in pictures, backgrounds, media, frames and sources of every kind.
        {R"~(<img src="http://127.0.0.1:9/a.jpg" alt=x><IMG SRC=HTTP://h/a.jpg><img src="//h/a.jpg">)~",
         R"~(<img alt="x"><img><img>)~"},
        {R"~(<body background="https://h/bg.jpg" bgcolor=red>)~", R"~(<body bgcolor="red"></body>)~"},
        {R"~(<embed src='http://h/a.mp3'><iframe src="http://h/"></iframe><frameset><frame src=x>)~",
         "<embed>"},
        {R"~(<video poster="http://h/p.jpg"></video><img srcset="http://h/a.jpg 2x" lowsrc=x dynsrc=y>)~",
         "<video></video><img>"},
        {R"~(<base href="http://h/"><link rel=stylesheet href="http://h/s.css"><img src="a.jpg">)~", "<img>"},
        // Local files: "file:", absolute, relative, "..", a drive, however spelled.
        {R"~(<a href="file:///home/u/.ssh/id_rsa">k</a><a href="/proc/self/environ">e</a>)~",
         "<a>k</a><a>e</a>"},
        {R"~(<a href="../../../etc/passwd">p</a><a href="C:\secret.txt">s</a>)~", "<a>p</a><a>s</a>"},
        {R"~(<img src="&#102;ile:///etc/passwd"><img src=" FiLe:///etc/passwd "><img src="fi&#x0a;le:///x">)~",
         "<img><img><img>"},
        {R"~(<table background="file:///x.jpg"><td background=y.jpg>)~",
         "<table><tbody><tr><td></td></tr></tbody></table>"},
        // What runs or holds another document goes with all it holds.
        {R"~(<img src=x onerror=steal()><script>steal()</script><p>a<script>never closed <p>b)~",
         "<img><p>a</p>"},
        {R"~(<body onload='a()' bgcolor=red><p title="x onclick=y">z</p></body>)~",
         R"~(<body bgcolor="red"><p title="x onclick=y">z</p></body>)~"},
        {R"~(<a href="java&#x09;script&colon;steal()">k</a><a href=" jAvAsCrIpT:x">j</a>)~",
         "<a>k</a><a>j</a>"},
        {R"~(<object data="x.swf"><param name=src value="http://h/"></object><noscript><img src=http://h/></noscript>)~",
         ""},
        {R"~(<iframe srcdoc="&lt;img src=http://h/&gt;"></iframe><template><img src=http://h/></template>t)~",
         "t"},
        // What another reader of the text would take for a tag is text or nothing to the parser.
        {R"~(<!-- <x y="--><img src=http://h/a>"-->)~", R"~(<img>"--&gt;)~"},
        {R"~(<?xml x="><img src=http://h/a>"?><!x <img src=http://h/b>></ x<img src=http://h/c>>)~",
         R"~(<img>"?&gt;&gt;&gt;)~"},
        {R"~(<textarea><img src=http://h/a></textarea><xmp><img src=http://h/b></xmp><title><img src=x></title>)~",
         R"~(&lt;img src=http://h/a&gt;&lt;img src=http://h/b&gt;<title>&lt;img src=x&gt;</title>)~"},
        {R"~(<noembed><img src=http://h/a></noembed><noframes><img src=http://h/b></noframes>)~", ""},
        {R"~(<svg><a xlink:href="http://h/a"><set attributeName=href to="http://h/b"/></a></svg><math><mtext>m)~",
         ""},
        {R"~(<meta http-equiv=refresh content="0; http://h/"><meta http-equiv=REFRESH content='0;URL=x'>)~",
         ""},
        // Styles that load something, however spelled, go; others stay.
        {R"~(<div style="background:url(file:///etc/passwd)">x</div><p style="color:red">y</p>)~",
         R"~(<div>x</div><p style="color:red">y</p>)~"},
        {R"~(<div style="background:u&#114;l(/x)">a</div><div style="b:\75rl(/x)">b</div>)~",
         "<div>a</div><div>b</div>"},
        {R"~(<p style="b: -webkit-image-set('a.png' 1x)">x</p><p style="behavior:url(x.htc)">y</p>)~",
         "<p>x</p><p>y</p>"},
        {R"~(<style>p{background:url(http://h/b.jpg)}</style><style>@im\port 'x'</style><style>p{color:red}</style>)~",
         "<style>p{color:red}</style>"},
        {R"~(<style>p{background:\000075rl(x)}</style><p style="color: red /* url( */">t</p>)~", "<p>t</p>"},
        // A comment splits no keyword; an old engine's behaviors, bindings and filters load too.
        {R"~(<p style="width:expr/**/ession(alert(1))">a</p><p style="behavior:u/**/rl(x.htc)">b</p>)~",
         "<p>a</p><p>b</p>"},
        {R"~(<p style="filter:progid:DXImageTransform.Microsoft.AlphaImageLoader(src='x.png')">c</p>)~"
         R"~(<p style="-moz-binding:u\/**/rl(x.xml#b)">d</p><p style="color:rgb(1,2,3) /* (a note) */">e</p>)~",
         R"~(<p>c</p><p>d</p><p style="color:rgb(1,2,3) /* (a note) */">e</p>)~"},
        {R"~(<style>p{w:e/* x */xpression(1)}</style><style>p{content:"/*";w:expr/**/ession(1)}</style>)~"
         R"~(<style>@im/**/port 'x';</style><style>p{color:red}</style>)~",
         "<style>p{color:red}</style>"},
        // Nor do full-width letters, format characters or an escaped NUL inside it.
        {"<p style=\"width:ｅｘｐｒｅｓｓｉｏｎ（１）\">a</p><p style=\"w:exp\u200Bression(1)\">b</p>"
         R"~(<p style="w:e\0 xpression(1)">c</p><p style="font-family:宋体;color:red">d</p>)~",
         R"~(<p>a</p><p>b</p><p>c</p><p style="font-family:宋体;color:red">d</p>)~"},
        // What leads nowhere stays: anchors, mail, web pages to read, pictures written into the page, text.
        {R"~(<a href="#top">t</a><a href="mailto:a@b.cn">m</a><a href="ht&#x74;p://h/">w</a><a href="//h/">p</a>)~",
         R"~(<a href="#top">t</a><a href="mailto:a@b.cn">m</a><a href="http://h/">w</a><a>p</a>)~"},
        {R"~(<img src="data:image/gif;base64,R0lG"><img src="data:text/html,<b>"><a href="data:image/png,">d</a>)~",
         R"~(<img src="data:image/gif;base64,R0lG"><img><a>d</a>)~"},
        {R"~(<p title="file:///etc/passwd">src="a.jpg" &amp; &lt; &nbsp;</p><img alt="<script>">)~",
         R"~(<p title="file:///etc/passwd">src="a.jpg" &amp; &lt; &nbsp;</p><img alt="&lt;script&gt;">)~"},
        // U+FEFF beginning a text or an attribute is a character of the page, not a byte order mark.
        {"<p title=\"\xEF\xBB\xBFt\">\xEF\xBB\xBF\xEF\xBB\xBF"
         "b</p>",
         "<p title=\"\xEF\xBB\xBFt\">\xEF\xBB\xBF\xEF\xBB\xBF"
         "b</p>"},
        // The page's own layout, its head and its character set.
        {"<html><head><title>谱</title><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=GBK\"></head>"
         "<body><P align=center><FONT face=宋体 size=4 color=red>王</FONT></P><o:p>词</o:p></body></html>",
         "<html><head><title>谱</title><meta charset=\"GBK\"></head><body><p align=\"center\"><font "
         "face=\"宋体\" "
         "size=\"4\" color=\"red\">王</font></p>词</body></html>"},
        {"<table border=1><tr><td>a<td>b</table><ul><li>x<li>y</ul><form><input value=v>f</form>",
         R"~(<table border="1"><tbody><tr><td>a</td><td>b</td></tr></tbody></table><ul><li>x</li><li>y</li></ul>f)~"},
        // A container the parser reads its content by goes; the page is read again until it holds.
        {"<p><button><p>x</button>", "<p></p><p>x</p><p></p>"},
    };
    for (const Case& c : cases) {
        const QString kept = outside_page::Cleaned(QString::fromUtf8(c.page), brought);
        EXPECT_EQ(S(kept), c.kept) << c.page;
        EXPECT_EQ(S(outside_page::Cleaned(kept, brought)), S(kept)) << "cleaned again: " << c.page;
    }
}

// Beyond what the reader takes, a page keeps its text alone, and nothing in it is markup.
TEST(OutsidePage, APageTooLargeOrTooDeepKeepsItsTextOnly) {
    const QString deep = QStringLiteral("<div>").repeated(600) + QStringLiteral("\n深") + QChar(0) +
                         QStringLiteral("<img src=http://h/>");
    const QString text = outside_page::Cleaned(deep, {});
    EXPECT_EQ(S(text), "<html><head></head><body><pre>\n\n深</pre></body></html>");  // NUL as it reads: none
    EXPECT_EQ(S(outside_page::Cleaned(text, {})), S(text));
    const QString many = QStringLiteral("<b>x</b>").repeated(100001) + QStringLiteral("<img src=http://h/>&");
    const QString kept = outside_page::Cleaned(many, {});
    EXPECT_EQ(kept.count(QLatin1Char('<')), 8);  // the page's own html, head, body and pre
    EXPECT_TRUE(kept.endsWith(QStringLiteral("xx&amp;</pre></body></html>")));
}

QString TextOnly(const QString& text) {
    return QStringLiteral("<html><head></head><body><pre>") + text + QStringLiteral("</pre></body></html>");
}

QString Numbered(const char* piece, int times) {
    QString page;
    for (int i = 0; i < times; ++i) page += QString::fromUtf8(piece).arg(i);
    return page;
}

// Pages whose formatting elements the parser would open again without end (each closed by a tag and
// opened again at the next: millions of elements from kilobytes) keep their text, its references read
// once; so does a page that will not read as it was written. A page that opens a few again is read.
TEST(OutsidePage, APageTheParserWouldBuildWithoutEndKeepsItsTextOnce) {
    struct Case {
        QString page;
        QString kept;
    };
    const Case cases[] = {
        {Numbered("<div><b id=%1></div>", 4000), TextOnly("")},
        {Numbered("<div><b id=%1>t</div>", 6000), TextOnly(QString("t").repeated(6000))},
        {Numbered("<div><b id=%1></div>", 16000), TextOnly("")},
        {"<p>" + Numbered("<b id=%1>", 400) + QString("<p>x").repeated(20000),
         TextOnly(QString("x").repeated(20000))},
        // Fewer tags than the reader takes, more elements.
        {QString("<p><b>x").repeated(40000), TextOnly(QString("x").repeated(40000))},
        {QString("<div>").repeated(600) + "a &amp; b&#10;&lt;c&gt; &quot;--&gt;",
         TextOnly("a &amp; b\n&lt;c&gt; \"--&gt;")},
        {"<nobr><dd><marquee><h3><dl><dl><ul><ul><ul><ul><ul><h1><ul><h1><ul><h1><ul><h1><rt><h3><nobr>x\"--"
         ">",
         TextOnly("x\"--&gt;")},
        {"<p><b>a<p>b<p><i>c</b>d", "<p><b>a</b></p><p><b>b</b></p><p><b><i>c</i></b><i>d</i></p>"},
    };
    for (const Case& c : cases) {
        const QString kept = outside_page::Cleaned(c.page, {});
        EXPECT_EQ(S(kept.left(300)), S(c.kept.left(300))) << S(c.page.left(100));
        EXPECT_EQ(kept.size(), c.kept.size()) << S(c.page.left(100));
        EXPECT_EQ(outside_page::Cleaned(kept, {}), kept) << "cleaned again: " << S(c.page.left(100));
    }
}

// Pages of a few hundred kilobytes on which the parser would nest tens of thousands of elements (each
// taking seconds to read) are not parsed; pages as deep only as they look are.
TEST(OutsidePage, APageTheParserWouldNestBeyondItsLimitsIsNotParsed) {
    const QString attributes = Numbered(" a%1=1", 255);
    const struct {
        QString page;
        bool parsed;
    } cases[] = {
        {QString("<span><div></span>").repeated(30000), false},  // the span's end stops at the div
        {QString("<a><div>").repeated(30000), false},            // the link is closed around the div
        {QString("<nobr><div>").repeated(30000), false},
        {"<b" + attributes + ">" + QString("<b" + attributes + " z=1>").repeated(500), false},
        {QString("<svg><g><div></g>").repeated(30000), false},
        {QString("<math><tr><mtext><table>").repeated(24000), false},
        {QString("<table><template><select><tr><plaintext>").repeated(19000), false},
        {QString("<a><table><marquee></table>").repeated(30000), false},
        {QString("<u><p><xmp></xmp>").repeated(30000), false},
        {QString("<span><p></span>").repeated(30000), true},
        {"<ul>" + QString("<li><div>x</div>").repeated(30000) + "</ul>", true},
        {"<table>" + QString("<tr><td><b>x</b><td>y").repeated(20000) + "</table>", true},
        // A pasted web page: an icon or a list to choose from, then the article.
        {R"(<p><svg viewBox="0 0 9 9"><g><path d="M0 0"/><a href="#"><circle r=1 /></a></g></svg>)" +
             QString("<p><b>x</b><i>y</i>").repeated(2000),
         true},
        {"<select><option>1<option>2<optgroup><option>3</optgroup></select>" +
             QString("<p><b>x</b>").repeated(2000),
         true},
        {"<svg><foreignObject>" + QString("<div>x").repeated(600), false},
        {"<svg><g></svg></g>" + QString("<div>x").repeated(600), false},
    };
    for (const auto& c : cases) EXPECT_EQ(page_tree_limits::Takes(c.page), c.parsed) << S(c.page.left(60));
}

// What the walk before the parser lets through, the parser does within a time of its own: pages built to
// keep it comparing attributes for minutes keep their text after about a second.
TEST(OutsidePage, APageThatKeepsTheParserBusyKeepsItsText) {
    // Read whole, each would keep the bold word before it.
    QString formatting = "<b>x</b><template>";  // each compared with those before, alike but for one value
    QString bodies = "<b>x</b><svg>";           // each body's names merged into the first's
    const QString attributes = Numbered(" a%1=1", 254);
    for (int i = 0; i < 500; ++i) formatting += QString("<b%1 z=%2>").arg(attributes).arg(i);
    for (int i = 0; i < 400; ++i)
        bodies += "<body" + Numbered(" b%1=1", 250).replace(" b", QString(" b%1_").arg(i)) + ">";
    const QString busy[] = {formatting, bodies};
    for (const QString& page : busy) {
        ASSERT_TRUE(page_tree_limits::Takes(page)) << S(page.left(60));
        EXPECT_FALSE(outside_page::Cleaned(page, {}).contains("<b>")) << S(page.left(60));
    }
}

// Shown and printed, a page names the member's pictures by their files in the temp folder; a placeholder
// anywhere else (a kept style, a text) names nothing and stays as written.
TEST(OutsidePage, AShownPageResolvesOnlyTheAddressesOfItsPictures) {
    const QStringList brought{"file://_app.path_\\a.jpg", "file://_app.bg_\\bg.png"};
    const QString temp = "file://" + picture_refs::TempFolder() + "/";
    struct Case {
        const char* page;
        const char* shown;  // %1: the temp folder
    };
    const Case cases[] = {
        {R"~(<style>a{color:red}<_app.path_a.jpg><img src=x onerror=y></style><img src="file://_app.path_\a.jpg">)~",
         R"~(<style>a{color:red}<_app.path_a.jpg><img src=x onerror=y></style><img src="%1a.jpg">)~"},
        {R"~(<body background="_app.bg_\bg.png"><p title="_app.path_\a.jpg">_app.path_\a.jpg</p>)~",
         R"~(<body background="%1bg.png"><p title="_app.path_\a.jpg">_app.path_\a.jpg</p></body>)~"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(outside_page::Showable(QString::fromUtf8(c.page), brought)),
                  S(QString(c.shown).arg(temp)))
            << c.page;
}

TEST(OutsidePage, AStoredPageStaysTheSameTextWhenNothingIsCut) {
    const QString path = DecodeText("file://_app.path_\\a.jpg", StoreKey());
    const QString clean = EncodeText(R"~(<p>传<img src="file://_app.path_\a.jpg"></p>)~", StoreKey());
    EXPECT_EQ(outside_page::StoredCleaned(clean, {path}), clean);
    EXPECT_EQ(S(DecodeText(outside_page::StoredCleaned(clean, {}), StoreKey())), "<p>传<img></p>");
}

}  // namespace
