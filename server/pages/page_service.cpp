#include "pages/page_service.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

#include "db/pg_error.h"
#include "pages/bodies_in_flight.h"
#include "pages/connection_pool.h"
#include "pages/connection_threads.h"
#include "pages/credential_accounts.h"
#include "pages/door_body.h"
#include "pages/door_calls.h"
#include "pages/page_http_server.h"
#include "pages/pages_catalogue.h"
#include "pages/printable_text.h"
#include "pages/request_watch.h"
#include "pages/static_files.h"
#include "platform/http/installation_header.h"

namespace {

// A request or answer larger than this gives its memory back once it is gone.
constexpr size_t kLargeRequest = 1024 * 1024;
// The largest call the program sends: a picture of 12 MB, as base64 in JSON.
constexpr size_t kMaxDoorBody = 24 * 1024 * 1024;

// The address in its usual text ("::ffff:1.2.3.4" is "1.2.3.4"); "" for anything that is not one.
QString CanonicalAddress(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN] = {};
    if (inet_pton(AF_INET, latin.constData(), bytes) == 1) {
        inet_ntop(AF_INET, bytes, out, sizeof out);
    } else if (inet_pton(AF_INET6, latin.constData(), bytes) == 1) {
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::equal(mapped, mapped + 12, bytes))
            inet_ntop(AF_INET, bytes + 12, out, sizeof out);
        else
            inet_ntop(AF_INET6, bytes, out, sizeof out);
    }
    return QString::fromLatin1(out);
}

}  // namespace

struct PageService::Impl {
    explicit Impl(PageServiceConfig c)
        : config(std::move(c)), pool(config.database), bodies(config.bodiesInFlight) {}

    // One way in: the door's socket, or the TCP port of tests.
    struct Listener {
        PageHttpServer server;
        std::thread thread;
        std::atomic<bool> loopEnded{false};
        void start();
        void stop();
    };

    struct Page {
        PageHandler handler;
        QByteArray notDone;
        bool logOn = false;
    };

    void dispatch(const httplib::Request& req, httplib::Response& res);
    void answerPage(const Page& page, const httplib::Request& req, httplib::Response& res);
    void answerDoor(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body);
    // Runs work on a connection of the pool, as the claim's share allows, until the request is stopped
    // (its caller gone, its time up: the statement it runs is cancelled). A connection the database
    // dropped while it lay in the pool (a restart) costs another try on a connection opened since, but
    // only when nothing that could have committed left for it: a statement that may have done its work
    // is never sent twice.
    // A request with a credential is counted for its account, which the service learns on the
    // connection it first lends for that credential.
    // Work that may hold its connection only so long has its time cut to that once it has one (to
    // lastWorkTime on one of the pool's last connections).
    void onPooledConnection(const QString& what, ConnectionPool::Claim claim, const QByteArray& credential,
                            WatchedRequest& watched, std::chrono::seconds workTime,
                            std::chrono::seconds lastWorkTime, const std::function<void(PgConnection&)>& work,
                            httplib::Response& res);
    bool answerFile(const httplib::Request& req, httplib::Response& res);
    QString callerAddressOf(const httplib::Request& req) const;
    void configure(PageHttpServer& server);

    PageServiceConfig config;
    ConnectionPool pool;
    BodiesInFlight bodies;
    CredentialAccounts accounts;
    RequestWatch watch;
    std::map<QString, Page> pages;  // by their one spelling
    Listener door;                  // on the socket
    Listener local;                 // on the TCP port besides
    int port = 0;
    int listeningSocket = -1;  // the TCP port's
};

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The credential of "Authorization: Bearer <credential>" (the scheme in any case, as HTTP has it); ""
// for none.
QByteArray Credential(const httplib::Request& req) {
    const QByteArray header = QByteArray::fromStdString(req.get_header_value("Authorization")).trimmed();
    const qsizetype space = header.indexOf(' ');
    if (space < 0 || header.left(space).toLower() != "bearer") return {};
    return header.mid(space + 1).trimmed();
}

// The request target's path, exactly as sent (the library decodes req.path).
QString TargetPath(const httplib::Request& req) {
    return FromUtf8(req.target.substr(0, req.target.find('?')));
}

bool HasBody(const httplib::Request& req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

std::string Printable(const std::string& text) {
    return PrintableText(QString::fromUtf8(text.data(), qsizetype(text.size()))).toStdString();
}

// The path alone (it arrives decoded), shown safely: queries carry password digests and numbers that act
// with a secret, and a log is read by more people than the database.
void Log(const httplib::Request& req, int status) {
    std::cerr << QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() << ' '
              << Printable(req.method) << ' ' << Printable(req.path) << ' ' << status << std::endl;
}

void SetBody(httplib::Response& res, int status, const QByteArray& body, const char* contentType) {
    res.status = status;
    if (size_t(body.size()) <= kLargeRequest) {
        res.set_content(body.constData(), size_t(body.size()), contentType);
        return;
    }
    // A large answer (a batch's) goes out from its own bytes, never a copy, which go back once it is out.
    PageHttpServer::TrimAfterRequest();
    res.set_content_provider(size_t(body.size()), contentType,
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                 constexpr size_t kPiece = 256 * 1024;
                                 return sink.write(body.constData() + offset, std::min(length, kPiece));
                             });
}

// The account the credential stands for, 0 for none (unknown or lapsed); a failure of the database is
// thrown.
qint32 AccountOf(PgConnection& db, const QByteArray& credential) {
    return PageQuery(db, QStringLiteral("SELECT page_credential_account($1::text)"),
                     {QString::fromLatin1(credential)})
        .rows.value(0)
        .value(0)
        .toInt();
}

}  // namespace

// The caller as the pages tell it: on the door's socket, the address the door saw; on a TCP port, the
// address the request came from, whatever it says (any local process could write the header).
QString PageService::Impl::callerAddressOf(const httplib::Request& req) const {
    if (PageHttpServer::CurrentFromSocketFile())
        return CanonicalAddress(FromUtf8(req.get_header_value("X-Real-IP")));
    return CanonicalAddress(FromUtf8(req.remote_addr));
}

void PageService::Impl::dispatch(const httplib::Request& req, httplib::Response& res) {
    const auto page = pages.find(TargetPath(req));
    if (page != pages.end())
        answerPage(page->second, req, res);
    else if (!answerFile(req, res))
        res.status = 404;
    if (config.logRequests) Log(req, res.status);
}

void PageService::Impl::answerPage(const Page& page, const httplib::Request& req, httplib::Response& res) {
    PageRequest request;
    request.path = TargetPath(req);
    request.remoteAddress = callerAddressOf(req);
    request.installationSecret = FromUtf8(req.get_header_value(kInstallationSecretHeader)).trimmed();
    for (const auto& [key, value] : req.params) {
        request.query.append({FromUtf8(key), FromUtf8(value)});
        // The database would cut the value there: "S%00x" must not act as "S".
        if (request.query.last().first.contains(QChar(0)) || request.query.last().second.contains(QChar(0)))
            return SetBody(res, 400, page.notDone, "text/plain; charset=utf-8");
    }
    const QByteArray credential = Credential(req);
    const std::unique_ptr<WatchedRequest> watched =
        watch.watch(PageHttpServer::CurrentSocket(), std::chrono::steady_clock::now() + config.requestTime);
    // A page that checks a password counts as a caller without a credential, whatever it carries.
    onPooledConnection(
        request.path, {request.remoteAddress, credential.isEmpty() || page.logOn, page.logOn},
        page.logOn ? QByteArray() : credential, *watched, std::chrono::seconds(0), std::chrono::seconds(0),
        [&](PgConnection& db) {
            // One transaction: a connection lost before its COMMIT left did nothing, and is tried again.
            if (const PgResult begun = db.begin(); !begun.ok) throw PgError(begun.error, begun.sqlState);
            if (!credential.isEmpty()) {
                request.provenAccount = AccountOf(db, credential);
                // Told apart from an ordinary "not done", so that the program can ask for a new log-on.
                if (request.provenAccount == 0) {
                    res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
                    return SetBody(res, 401, page.notDone, "text/plain; charset=utf-8");
                }
            }
            const PageReply reply = page.handler(request, db);
            if (const PgResult done = db.commit(); !done.ok) throw PgError(done.error, done.sqlState);
            SetBody(res, reply.status, reply.body, reply.contentType.constData());
        },
        res);
}

void PageService::Impl::answerDoor(const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& body) {
    const auto arrived = std::chrono::steady_clock::now();
    DoorRequest request;
    request.path = TargetPath(req);
    request.credential = Credential(req);
    request.remoteAddress = callerAddressOf(req);
    // The log-on checks a password whatever credential comes with it.
    const bool logOn = request.path == QLatin1String("/door/logon");
    const bool anonymous = request.credential.isEmpty() || logOn;
    // The body is measured as it comes, before anything else is done for it (a connection of the pool
    // above all); it is read to its end all the same, so that the connection stays usable.
    bool known = false;
    qint64 announced = QByteArray::fromStdString(req.get_header_value("Content-Length")).toLongLong(&known);
    if (!known) announced = -1;
    if (announced < 0 || announced > qint64(kLargeRequest)) PageHttpServer::TrimAfterRequest();
    // Read once it fits beside the bodies in work, whose memory it shares; past the request's time it is
    // read without being kept, and the program told to try again. No body keeps more than the largest.
    const BodiesInFlight::Room room =
        bodies.take(request.remoteAddress, anonymous,
                    announced < 0 ? qint64(kMaxDoorBody) : std::min(announced, qint64(kMaxDoorBody)),
                    arrived + config.requestTime);
    if (!room.granted()) {
        body([](const char*, size_t) { return true; });
        res.status = 503;
        res.set_header("Connection", "close");
        if (config.logRequests) Log(req, res.status);
        return;
    }
    DoorBodyReader reader(request.path, announced);
    const bool whole = body([&reader](const char* data, size_t size) {
        reader.take(data, size);
        return true;
    });
    std::optional<DoorReply> refused;
    if (!whole) {
        // Beyond the door's limit, or cut off: the library has said which.
        refused =
            DoorReply::Failed(res.status == 413 ? 413 : 400, res.status == 413 ? "too_large" : "malformed");
        res.set_header("Connection", "close");
    } else {
        refused =
            IsDoorPath(request.path) ? reader.finish(request) : DoorReply::Failed(404, "no_such_request");
    }
    if (refused) {
        SetBody(res, refused->status, refused->body, "application/json");
        if (config.logRequests) Log(req, res.status);
        return;
    }
    // Batches and pictures may hold a connection longer, whoever sends them, and are bounded together in
    // the pool. Only an account's may take longer than a call: bytes sent without one buy no more time.
    // Work without a credential (a log-on apart) holds its connection a few seconds at most; an account's
    // long work longer, but far less than the program waits.
    const bool batch = request.path == QLatin1String("/door/calls");
    const bool lasting = request.sendsBytes || batch;
    const auto time = lasting && !anonymous ? config.longRequestTime : config.requestTime;
    const std::chrono::seconds workTime = logOn       ? std::chrono::seconds(0)
                                          : anonymous ? config.anonymousWorkTime
                                          : lasting   ? config.lastingWorkTime
                                                      : std::chrono::seconds(0);
    // An account's single call on one of the pool's last connections holds it briefly: a costly one of an
    // account new to the pool cannot keep the newcomers' connections for the 25 s of a call.
    const std::chrono::seconds lastWorkTime =
        anonymous || lasting ? std::chrono::seconds(0) : config.lastConnectionWorkTime;
    const std::unique_ptr<WatchedRequest> watched =
        watch.watch(PageHttpServer::CurrentSocket(), arrived + time);
    request.stopped = [&watched] { return watched->stopped() != WatchedRequest::Stop::None; };
    request.overBudget = [&watched] { return watched->stopped() == WatchedRequest::Stop::OverBudget; };
    onPooledConnection(
        request.path, {request.remoteAddress, anonymous, logOn, 0, lasting},
        anonymous ? QByteArray() : request.credential, *watched, workTime, lastWorkTime,
        [&](PgConnection& db) {
            const DoorReply reply = AnswerDoor(request, db);
            SetBody(res, reply.status, reply.body, "application/json");
        },
        res);
    if (config.logRequests) Log(req, res.status);
}

namespace {

// Gives back what a request still holds of the pool when it leaves by an exception.
class LeaseGuard {
public:
    LeaseGuard(ConnectionPool& pool, ConnectionPool::Lease& lease, WatchedRequest& watched)
        : pool_(pool), lease_(lease), watched_(watched) {}
    LeaseGuard(const LeaseGuard&) = delete;
    LeaseGuard& operator=(const LeaseGuard&) = delete;
    ~LeaseGuard() {
        if (!lease_.connection) return;
        watched_.detach();
        lease_.connection->close();
        pool_.give(std::move(lease_));
    }

private:
    ConnectionPool& pool_;
    ConnectionPool::Lease& lease_;
    WatchedRequest& watched_;
};

}  // namespace

void PageService::Impl::onPooledConnection(const QString& what, ConnectionPool::Claim claim,
                                           const QByteArray& credential, WatchedRequest& watched,
                                           std::chrono::seconds workTime, std::chrono::seconds lastWorkTime,
                                           const std::function<void(PgConnection&)>& work,
                                           httplib::Response& res) {
    const auto stopped = [&watched] { return watched.stopped() != WatchedRequest::Stop::None; };
    std::optional<qint32> known = accounts.find(credential);
    claim.account = known.value_or(0);
    for (;;) {
        QString error;
        ConnectionPool::Lease lease = pool.take(claim, watched.deadline(), stopped, &error);
        // Whatever else ends the work (no memory: the library answers 500 and its thread goes on), the
        // connection, in no known state, is closed and its place in the pool freed, never kept for good.
        const LeaseGuard guard(pool, lease, watched);
        if (!lease.connection) {
            if (watched.stopped() != WatchedRequest::Stop::CallerGone)
                std::cerr << "page service: " << Printable(what.toStdString())
                          << ": no database connection: " << error.toStdString() << std::endl;
            res.status = 503;
            res.body.clear();
            return;
        }
        if (!known) {
            // A database that fails here fails the request's own work too, which says so.
            try {
                known = AccountOf(*lease.connection, credential);
                claim.account = *known;
                accounts.remember(credential, claim.account);
            } catch (const PgError&) {
            }
            // Beyond the account's share, it waits its turn as the account.
            if (!pool.settle(lease, claim.account)) continue;
        }
        // Lent as its time ran out, or its caller gone meanwhile: nothing began, and the program may ask
        // again as it does when every connection stays busy.
        if (stopped()) {
            pool.give(std::move(lease));
            res.status = 503;
            res.body.clear();
            return;
        }
        const std::chrono::seconds budget = lease.last && lastWorkTime.count() > 0 ? lastWorkTime : workTime;
        if (budget.count() > 0) watched.limitWork(std::chrono::steady_clock::now() + budget);
        PgConnection& db = *lease.connection;
        const qint64 commitsBefore = db.commitsSent();
        bool again = false;
        watched.attach(db);
        try {
            work(db);
        } catch (const PgError& e) {
            if (lease.reused && db.commitsSent() == commitsBefore && LostConnection(e.SqlState(), db)) {
                // As old as this one, every idle connection is as likely dead: the next try opens anew.
                db.close();
                pool.dropIdle();
                again = true;
            } else {
                if (watched.stopped() != WatchedRequest::Stop::CallerGone)
                    std::cerr << "page service: " << Printable(what.toStdString()) << ": "
                              << Printable(e.Description().toStdString()) << std::endl;
                // The program reads an empty reply as "not done".
                res.status = LostConnection(e.SqlState(), db) ? 503 : 500;
                res.body.clear();
            }
        }
        watched.detach();
        // Nothing a request began stays on the connection for the next one.
        if (db.inTransaction()) db.rollback();
        pool.give(std::move(lease));
        if (!again) return;
    }
}

bool PageService::Impl::answerFile(const httplib::Request& req, httplib::Response& res) {
    const std::optional<QString> path = ExactStaticPath(TargetPath(req).toUtf8());
    if (!path) return false;
    const std::optional<StaticFile> file = FindStaticFile(config.staticRoot, *path);
    if (!file) return false;
    std::shared_ptr<std::FILE> stream(std::fopen(QFile::encodeName(file->localPath).constData(), "rb"),
                                      [](std::FILE* f) {
                                          if (f) std::fclose(f);
                                      });
    if (!stream) return false;
    const QByteArray modified = HttpDate(file->modified);
    res.status = 200;
    res.set_header("Last-Modified", modified.toStdString());
    res.set_header("Accept-Ranges", "bytes");
    // A part, as a download that was cut off asks for the rest; only of the file as it was asked for.
    const QByteArray ifRange = QByteArray::fromStdString(req.get_header_value("If-Range")).trimmed();
    const FileRange range =
        ifRange.isEmpty() || ifRange == modified
            ? RangeOf(QByteArray::fromStdString(req.get_header_value("Range")), file->size)
            : FileRange();
    if (range.kind == FileRange::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(file->size));
        return true;
    }
    if (file->size == 0) {
        res.set_content("", file->contentType.constData());
        return true;
    }
    qint64 first = 0, length = file->size;
    if (range.kind == FileRange::Part) {
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(range.first) + '-' +
                                            std::to_string(range.last) + '/' + std::to_string(file->size));
        first = range.first;
        length = range.last - range.first + 1;
    }
    // Files go out in pieces: e-books and update archives may be large.
    res.set_content_provider(size_t(length), file->contentType.constData(),
                             [stream, first](size_t offset, size_t length, httplib::DataSink& sink) {
                                 char buffer[64 * 1024];
                                 if (std::fseek(stream.get(), long(first + qint64(offset)), SEEK_SET) != 0)
                                     return false;
                                 const size_t got =
                                     std::fread(buffer, 1, std::min(length, sizeof buffer), stream.get());
                                 if (got == 0) return false;
                                 return sink.write(buffer, got);
                             });
    return true;
}

namespace {

// Connections served at once, each by a thread of its own; more wait for a free thread.
constexpr size_t kMaxConnectionThreads = 512;
// Connections a burst may open before the first is accepted (the library asks for only 5).
constexpr int kListenBacklog = 1024;

// A folder every account may enter would let any local process be the door.
QString SocketFolderOpenToAll(const QString& socketPath) {
    const QByteArray folder = QFileInfo(socketPath).absolutePath().toLocal8Bit();
    struct stat found {};
    if (::stat(folder.constData(), &found) != 0)
        return QStringLiteral("no folder %1").arg(QString::fromLocal8Bit(folder));
    if (found.st_mode & S_IRWXO)
        return QStringLiteral(
                   "the folder of %1 is open to every account: only the service's account and the "
                   "door's may enter it")
            .arg(socketPath);
    return {};
}

}  // namespace

void PageService::Impl::configure(PageHttpServer& server) {
    server.new_task_queue = [] { return new ConnectionThreads(kMaxConnectionThreads); };
    // The door keeps connections to the service open between requests and drops them first (after 2 s),
    // so that it never sends a request on one the service is closing.
    server.set_keep_alive_timeout(4);
    // An answer goes out as soon as it is written, not after the client acknowledged its head.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(10000);
    // A client holds its thread only this long without sending a whole request.
    server.set_read_timeout(5);
    server.set_write_timeout(60);
    server.set_payload_max_length(kMaxDoorBody);
    server.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listeningSocket = sock;
    });
    // No page reads a body: one sent with GET or HEAD is refused before it is read, and the connection
    // closed (the unread body cannot be told from a next request). Only the door's calls are POSTed.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The door names every caller: a request on its socket without one is nobody's.
        if (PageHttpServer::CurrentFromSocketFile() && callerAddressOf(req).isEmpty()) {
            res.status = 400;
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Answers go out as they are: the library would compress them on request, which costs the
        // service seconds for a picture (any client could ask for that), and saves nothing on this
        // machine's way to the door.
        const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
        // Ranges of files are answered by the service itself, for the files alone (the library would
        // cut any answer, and say 200 over a part).
        const_cast<httplib::Request&>(req).ranges.clear();
        const bool pageRequest = req.method == "GET" || req.method == "HEAD";
        if (pageRequest && !HasBody(req)) return httplib::Server::HandlerResponse::Unhandled;
        if (req.method == "POST" && req.path.rfind("/door/", 0) == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        // A page may not be posted to; what is no page is not there at all.
        res.status = pageRequest ? 413 : pages.count(TargetPath(req)) ? 405 : 404;
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { dispatch(req, res); });
    server.Post("/door/.*", [this](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& body) { answerDoor(req, res, body); });
}

void PageService::Impl::Listener::start() {
    // The socket already listens: requests made before the loop runs wait in its queue.
    loopEnded = false;
    thread = std::thread([this] {
        server.listen_after_bind();
        loopEnded = true;
    });
}

void PageService::Impl::Listener::stop() {
    if (!thread.joinable()) return;
    // A stop that came before the loop started would be lost and the join would never return.
    while (!server.is_running() && !loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    thread.join();
}

PageService::PageService(PageServiceConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
    RegisterAllPages(*this);
    impl_->configure(impl_->door.server);
    impl_->configure(impl_->local.server);
}

PageService::~PageService() {
    stop();
}

void PageService::addPage(const QString& path, PageHandler handler, const QByteArray& notDone, bool logOn) {
    impl_->pages[path] = {std::move(handler), notDone, logOn};
}

bool PageService::start(QString* error) {
    if (impl_->door.thread.joinable() || impl_->local.thread.joinable()) return true;
    const PageServiceConfig& config = impl_->config;
    QString failure;
    if (config.socketPath.isEmpty() && config.port < 0) failure = QStringLiteral("no socket to listen on");
    if (failure.isEmpty() && !config.socketPath.isEmpty()) failure = SocketFolderOpenToAll(config.socketPath);
    if (failure.isEmpty() && config.port >= 0) {
        impl_->port = config.port == 0
                          ? impl_->local.server.bind_to_any_port("127.0.0.1")
                          : (impl_->local.server.bind_to_port("127.0.0.1", config.port) ? config.port : -1);
        if (impl_->port <= 0) failure = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(config.port);
        // Listening again on the bound socket only lengthens its queue of connections not yet accepted.
        else if (impl_->listeningSocket >= 0)
            ::listen(impl_->listeningSocket, kListenBacklog);
    }
    // Last: a socket once bound is the service's to remove.
    if (failure.isEmpty() && !config.socketPath.isEmpty())
        impl_->door.server.bindSocketFile(config.socketPath, kListenBacklog, &failure);
    if (!failure.isEmpty()) {
        if (error) *error = failure;
        impl_->port = 0;
        return false;
    }
    // A large body or answer takes memory of its own, which goes back to the system once it is freed:
    // glibc would otherwise raise these thresholds after the first one and keep that memory in the heap
    // of each worker thread that had one (a few large requests at once kept the service at 1.5 GB).
    mallopt(M_MMAP_THRESHOLD, int(kLargeRequest));
    mallopt(M_TRIM_THRESHOLD, int(4 * kLargeRequest));
    if (!config.socketPath.isEmpty()) impl_->door.start();
    if (config.port >= 0) impl_->local.start();
    return true;
}

void PageService::stop() {
    const bool listened = impl_->door.thread.joinable();
    impl_->door.stop();
    impl_->local.stop();
    if (listened) ::unlink(impl_->config.socketPath.toLocal8Bit().constData());
}

QString PageService::socketPath() const {
    return impl_->config.socketPath;
}

QString PageService::staticRoot() const {
    return impl_->config.staticRoot;
}

int PageService::port() const {
    return impl_->port;
}

QString PageService::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(impl_->port);
}
