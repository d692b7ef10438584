#pragma once

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_http_server.h"

class PageViewer;
class QWebEnginePage;

// A witness of what the web engine reaches when it shows a page: a web server on 127.0.0.1 that answers
// and logs every request, a canary folder outside any book whose files (and this process's own
// environment, /proc/self/environ, which the engine's file loader would read) are watched for being
// opened or read, and, for a page loaded here, every request the engine asks for.
//
// The pages of tests/data/hostile_pages name these with placeholders: @WEB@ (http://127.0.0.1:PORT),
// @HOST@ (127.0.0.1:PORT) and @CANARY@ (the canary folder's absolute path, without a closing "/").
class EngineRequestWatch : public QObject {
public:
    struct Seen {
        QStringList asked;   // addresses the engine asked for (pages loaded by Load(QWebEnginePage*) only)
        QStringList served;  // request targets the web server got
        QStringList opened;  // watched files opened or read; the canary folder itself when it was listed
    };

    EngineRequestWatch();
    ~EngineRequestWatch() override;

    static QString CorpusFolder();
    // The file names of the hostile pages, sorted: the parameters of every test that takes each page.
    static std::vector<std::string> CorpusPages();
    // Such a test's name for a page: its file name without ".html", letters and digits kept.
    static std::string CorpusTestName(const ::testing::TestParamInfo<std::string>& page);
    // A hostile page's text as stored, placeholders and all; "" when it cannot be read.
    static QString CorpusPage(const std::string& name);

    // "" when the server listens and the canary folder and the environment are watched, else what failed:
    // a witness that cannot see must not pass a page.
    QString Problem() const { return problem_; }
    QString web() const { return server_.base(); }
    QString canary() const { return canary_.path(); }
    // The page with its placeholders replaced by this witness's server and canary folder.
    QString Filled(const QString& page) const;
    // Writes the page as UTF-8, making its folder; false when it cannot.
    static bool Write(const QString& path, const QString& html);

    // Loads the file into the page and waits until the engine settles; false when the load never
    // finished. Records every request the page's engine asks for with an interceptor that blocks
    // nothing: it takes the place of any interceptor the page had, so it is for pages without a guard,
    // and the page must not outlive the witness.
    bool Load(QWebEnginePage* page, const QString& file);
    // The same through the program's viewer, its guard in place: what it asks for is not recorded.
    bool Load(PageViewer* viewer, const QString& file);
    // Waits until nothing was asked, served or opened for a while (subresources load after the page
    // reports it finished), for a few seconds at most.
    void Settle();

    const Seen& seen() const { return seen_; }

private:
    class Recorder : public QWebEngineUrlRequestInterceptor {
    public:
        explicit Recorder(std::function<void(const QUrl&)> record) : record_(std::move(record)) {}
        void interceptRequest(QWebEngineUrlRequestInfo& info) override { record_(info.requestUrl()); }

    private:
        std::function<void(const QUrl&)> record_;
    };

    void MakeCanary();
    void Watch(const QString& path);
    void WatchEnvironment();
    void ReadFileEvents();
    void ReadEnvironmentEvents();
    void Note(QStringList& list, const QString& what);

    TestHttpServer server_;
    QTemporaryDir canary_;
    int inotify_ = -1;
    std::unique_ptr<QSocketNotifier> fileEvents_;
    int fanotify_ = -1;
    std::unique_ptr<QSocketNotifier> environmentEvents_;
    std::map<int, QString> watched_;
    Recorder recorder_;
    QElapsedTimer sinceLastEvent_;
    Seen seen_;
    QString problem_;
};
