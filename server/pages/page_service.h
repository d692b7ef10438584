#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "db/pg_connection.h"
#include "pages/page_request.h"

struct PageServiceConfig {
    // The door's way in: a Unix socket at this path, in a folder that only the service's account and the
    // door's workers may enter (the service refuses one that every account may). The door names each
    // request's caller in X-Real-IP, which is believed on this socket alone.
    QString socketPath;
    // Only for tests and benchmarks in the same process: a TCP port of 127.0.0.1 besides (0 takes a free
    // one; -1 none). Its callers are the addresses they connect from, whatever they send.
    int port = -1;
    PgParams database;         // the account that owns the server's schema
    QString staticRoot;        // "" serves no files
    bool logRequests = false;  // one line per request on stderr
    // How long a request may take from its arrival, its wait for a connection included: a little less
    // than the program waits (30 s; 120 s for a batch with a credential and for a call that sends
    // pictures), so that the program hears why rather than giving up.
    std::chrono::seconds requestTime{25};
    std::chrono::seconds longRequestTime{115};
    // How long work may hold its connection once it has one: a batch or a call with pictures with a
    // credential, which the program's download goes on from when it stops; any call without a credential
    // (a log-on apart), a single call as a batch.
    std::chrono::seconds lastingWorkTime{30};
    std::chrono::seconds anonymousWorkTime{5};
    // How long an account's single call (a batch or pictures apart) lent one of the pool's last
    // connections, which are kept for callers that hold none, may hold it: those are for short calls, and a
    // costly one of an account new to the pool gives its connection back soon.
    std::chrono::seconds lastConnectionWorkTime{1};
    // What the bodies of requests in work may hold together (beside each body's own limit).
    qint64 bodiesInFlight = 192LL * 1024 * 1024;
};

// A page: reads the request, asks the database, answers plain text.
using PageHandler = std::function<PageReply(const PageRequest& request, PgConnection& db)>;

// The community server's HTTP service behind the door (nginx): every page of the catalogue
// (pages_catalogue.cpp) and the files of the static root to GET and HEAD, the program's procedure calls
// to POST under /door/ (door_calls.h), answered on worker threads of its own. It answers only the paths
// it serves, each in the one spelling the program sends: any other (case, doubled or trailing slashes,
// percent-escapes, dot segments) is not found, so that no spelling passes the door's limits unseen. It
// keeps nothing between requests, so that any number of them can serve one database behind one door.
class PageService {
public:
    explicit PageService(PageServiceConfig config);
    ~PageService();
    PageService(const PageService&) = delete;
    PageService& operator=(const PageService&) = delete;

    // Adds a page or replaces the one at that path, which requests must spell exactly so. Before start().
    // notDone is the body the page answers a query it cannot use with (status 400), as the program
    // reads it: a query holding NUL gets it without the page being asked. A page that checks a password
    // (logOn) shares the database connections with the callers without a credential, whatever it carries.
    void addPage(const QString& path, PageHandler handler, const QByteArray& notDone = QByteArray(),
                 bool logOn = false);

    // Listening when it returns true; otherwise *error says why.
    bool start(QString* error = nullptr);
    void stop();

    QString socketPath() const;  // "" without one
    int port() const;            // of the TCP port besides; 0 without one
    QString staticRoot() const;  // "" when the service serves no files
    QString baseUrl() const;     // "http://127.0.0.1:port", without a closing "/"

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
