// What the engine may read for a stored page, by the resolved path of every file it asks for.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "mainwin/page_reach.h"
#include "support/temp_book.h"

namespace {

using Use = PageReach::Use;

TEST(PageReach, OnlyThePagesOwnFilesPicturesAndWhatTheGrantAdds) {
    TempBook book;
    const QString temp = book.path() + QStringLiteral("temp");
    const QString mine = book.path() + QStringLiteral("mine");
    for (const QString& folder : {temp + "/family", mine + "/pics"}) QDir().mkpath(folder);
    for (const QString& file : {temp + "/family/x.png", mine + "/pics/y.png", mine + "/s.css",
                                book.path() + "inserted.png", book.path() + "secret.key"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(book.path() + "secret.key", temp + "/family/link.png"));

    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const QUrl page = url(book.path() + "ltmp.htm");
    const QUrl userPage = url(mine + "/page.htm");
    struct Case {
        QUrl page;
        QUrl request;
        Use use;
        bool allowed;
    };
    const Case cases[] = {
        {page, page, Use::Page, true},
        {page, QUrl(page.toString() + "#top"), Use::Page, true},
        {page, url(book.path() + "lltmp.htm"), Use::Page, false},
        {page, url(temp + "/family/x.png"), Use::Picture, true},
        {page, url(temp + "/family/x.png"), Use::Medium, true},
        {page, url(temp + "/family/x.png"), Use::Style, false},
        {page, url(temp + "/family/x.png"), Use::Frame, false},
        {page, url(temp + "/family/x.png"), Use::Other, false},
        {page, QUrl("file://" + temp + "/family/../../secret.key"), Use::Picture, false},
        {page, url(temp + "/family/link.png"), Use::Picture, false},
        {page, url(temp + "/family/none.png"), Use::Picture, false},
        {page, url(book.path() + "secret.key"), Use::Picture, false},
        {page, url(book.path() + "inserted.png"), Use::Picture, true},
        {page, url(mine + "/pics/y.png"), Use::Picture, false},
        {page, QUrl("file://localhost" + temp + "/family/x.png"), Use::Picture, false},
        {page, QUrl("http://127.0.0.1/x.png"), Use::Picture, false},
        {page, QUrl("qrc:/x.png"), Use::Picture, false},
        {page, QUrl("data:image/png;base64,AA"), Use::Picture, true},
        {page, QUrl("data:text/html,<img src=x>"), Use::Frame, false},
        {page, QUrl("data:text/css,p{}"), Use::Style, false},
        {userPage, url(mine + "/pics/y.png"), Use::Picture, true},
        {userPage, url(mine + "/s.css"), Use::Style, true},
        {userPage, url(mine + "/pics/y.png"), Use::Frame, false},
        {userPage, url(book.path() + "secret.key"), Use::Picture, false},
    };
    for (const Case& c : cases) {
        PageReach reach;
        reach.Load(c.page, c.page == userPage ? PageGrant::UserPage(userPage.toLocalFile())
                                              : PageGrant{QString(), {book.path() + "inserted.png"}});
        EXPECT_EQ(reach.Allows(c.request, c.use), c.allowed)
            << c.request.toString().toStdString() << " use " << int(c.use);
    }

    // The frame moves only by the program's own load of the page; anchors do not navigate.
    PageReach reach;
    reach.Load(page, {});
    EXPECT_TRUE(reach.AllowsNavigation(page, true, true));
    EXPECT_FALSE(reach.AllowsNavigation(page, true, false));  // a refresh, a link to itself
    EXPECT_FALSE(reach.AllowsNavigation(page, false, true));
    EXPECT_FALSE(reach.AllowsNavigation(url(book.path() + "secret.key"), true, true));
}

}  // namespace
