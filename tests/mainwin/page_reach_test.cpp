// What the engine may read for a stored page, by use and by the resolved path of every file it asks for
// (links and climbing out of the picture folder: OutsidePageRealEngineTest).
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "mainwin/page_reach.h"
#include "support/temp_book.h"

namespace {

using Use = PageReach::Use;

TEST(PageReach, OnlyThePagesOwnFilesPicturesAndWhatTheGrantAdds) {
    TempBook book;
    const QString temp = book.path() + "temp", mine = book.path() + "mine";
    QDir().mkpath(temp);
    QDir().mkpath(mine);
    for (const QString& file : {temp + "/x.png", mine + "/y.png", mine + "/s.css", book.path() + "in.png"})
        ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const auto url = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const QUrl page = url(book.path() + "ltmp.htm"), userPage = url(mine + "/page.htm");
    const struct {
        QUrl page, request;
        Use use;
        bool allowed;
    } cases[] = {
        {page, page, Use::Page, true},
        {page, url(book.path() + "lltmp.htm"), Use::Page, false},
        {page, url(temp + "/x.png"), Use::Picture, true},
        {page, url(temp + "/x.png"), Use::Style, false},
        {page, url(book.path() + "in.png"), Use::Medium, true},  // put in by the user
        {page, url(mine + "/y.png"), Use::Picture, false},
        {page, QUrl("data:image/png;base64,AA"), Use::Picture, true},
        {page, QUrl("data:text/html,<img src=x>"), Use::Frame, false},
        {userPage, url(mine + "/y.png"), Use::Picture, true},
        {userPage, url(mine + "/s.css"), Use::Style, true},
        {userPage, url(book.path() + "in.png"), Use::Picture, false},
    };
    for (const auto& c : cases) {
        PageReach reach;
        reach.Load(c.page, c.page == userPage ? PageGrant::UserPage(userPage.toLocalFile())
                                              : PageGrant{QString(), {book.path() + "in.png"}});
        EXPECT_EQ(reach.Allows(c.request, c.use), c.allowed) << c.request.toString().toStdString();
    }
    // The frame moves only by the program's own load of the page, not by a refresh or a link to itself.
    PageReach reach;
    reach.Load(page, {});
    EXPECT_TRUE(reach.AllowsNavigation(page, true, true));
    EXPECT_FALSE(reach.AllowsNavigation(page, true, false));
}

}  // namespace
