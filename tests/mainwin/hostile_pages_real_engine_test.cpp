// Real web-engine tests, marked by their suite name (HostilePagesRealEngineTest): each page of
// tests/data/hostile_pages, as a hostile family sends it, shown by the engine beside a web server and a
// canary folder that report what reached them. Cleaned, a page names nothing the engine asks for even
// where nothing is blocked; raw, the program's viewer lets nothing through. A page added to the folder
// is a case of both.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "mainwin/forms/page_viewer.h"
#include "real_engine.h"
#include "store/outside_page.h"
#include "support/engine_request_watch.h"

namespace {

std::string Listed(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

class HostilePagesRealEngineTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (const QString why = real_engine::Prepare(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
        PageViewer::SetEngineEnabled(true);
        ASSERT_TRUE(book_.isValid());
        ASSERT_TRUE(watch_.Problem().isEmpty()) << watch_.Problem().toStdString();
        raw_ = watch_.Filled(EngineRequestWatch::CorpusPage(GetParam()));
        ASSERT_FALSE(raw_.isEmpty());
    }
    QString Name() const { return QString::fromStdString(GetParam()); }
    QString PagePath() const { return book_.filePath(QStringLiteral("pages/") + Name()); }

    QTemporaryDir book_;
    EngineRequestWatch watch_;
    QString raw_;
};

TEST_P(HostilePagesRealEngineTest, CleanedTheEngineAsksForNothingButThePage) {
    const QString cleaned = outside_page::Cleaned(raw_, {});
    EXPECT_EQ(outside_page::Cleaned(cleaned, {}).toStdString(), cleaned.toStdString()) << "cleaned again";
    ASSERT_TRUE(EngineRequestWatch::Write(PagePath(), cleaned));

    QWebEngineProfile profile;  // of its own: nothing of another page is served from a cache
    profile.setHttpCacheType(QWebEngineProfile::NoCache);
    QWebEngineView view;
    auto* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(watch_.Load(page, PagePath()));
    const EngineRequestWatch::Seen& seen = watch_.seen();
    EXPECT_EQ(Listed(seen.asked), QUrl::fromLocalFile(PagePath()).toString().toStdString())
        << "cleaned:\n"
        << cleaned.toStdString();
    EXPECT_EQ(Listed(seen.served), "");
    EXPECT_EQ(Listed(seen.opened), "");
}

TEST_P(HostilePagesRealEngineTest, RawTheViewerLetsNothingThrough) {
    ASSERT_TRUE(EngineRequestWatch::Write(PagePath(), raw_));
    PageViewer viewer;
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(watch_.Load(&viewer, PagePath()));
    EXPECT_EQ(Listed(watch_.seen().served), "");
    EXPECT_EQ(Listed(watch_.seen().opened), "");
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostilePagesRealEngineTest,
                         ::testing::ValuesIn(EngineRequestWatch::CorpusPages()),
                         EngineRequestWatch::CorpusTestName);

}  // namespace
