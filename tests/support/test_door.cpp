/*
 * Runs nginx as a TLS door in front of page services' Unix sockets, and talks to it raw. start
 * writes nginx.conf from the source tree's template, filling in a reserved port, the sockets as
 * upstream servers, and certificates that make_certificates.sh makes once per process. It then
 * launches nginx and polls the port until it accepts. PageSocketFolder prepares the folder for
 * those sockets so that a root nginx's workers can reach them. ParseRawReply splits a reply into
 * status, headers and body, and DoorExchange sends a request over TLS from a chosen source
 * address, trusting the test authority.
 */
#include "support/test_door.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <mutex>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_ports.h"

namespace {

QString SourceFile(const QString& relative) {
    return QStringLiteral(QENTARA_SOURCE_DIR "/") + relative;
}

QString NginxProgram() {
    // sbin folders are often missing from a non-root PATH, so they are searched next.
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

bool Accepts(int port) {
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // Up to 200 ms per probe; a refused connection returns sooner.
    return probe.waitForConnected(200);
}

}  // namespace

TestDoor::TestDoor() = default;

TestDoor::~TestDoor() {
    stop();
}

QString TestDoor::certificateFolder() {
    // Static, so every door in the test process shares one set of certificates; call_once makes
    // them once, and a failed run leaves ok false, so every later call also gets "".
    static QTemporaryDir folder;
    static std::once_flag made;
    static bool ok = false;
    std::call_once(made, [] {
        if (!folder.isValid()) return;
        QProcess maker;
        maker.start(QStringLiteral("bash"),
                    {SourceFile(QStringLiteral("server/door/make_certificates.sh")), folder.path()});
        ok = maker.waitForFinished(30000) && maker.exitStatus() == QProcess::NormalExit &&
             maker.exitCode() == 0;
    });
    return ok ? folder.path() : QString();
}

QString TestDoor::authorityFile() {
    const QString folder = certificateFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ca.crt");
}

QString TestDoor::url() const {
    return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}

QString TestDoor::errorLog() const {
    QFile log(prefix_.filePath(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QString TestDoor::accessLog() const {
    QFile log(prefix_.filePath(QStringLiteral("access.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

int TestDoor::requestsLogged() const {
    QFile log(prefix_.filePath(QStringLiteral("access.log")));
    // The access log holds one line per request, so counting newlines counts requests.
    return log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0;
}

PageSocketFolder::PageSocketFolder() {
    const QByteArray path = dir_.path().toLocal8Bit();
    // A root nginx's workers run as nobody (below): they enter the folder as its group, nobody else does,
    // and the sockets made in it take that group.
    const group* workers = geteuid() == 0 ? getgrnam("nogroup") : nullptr;
    // Mode 2710 lets the group pass through to a socket whose name it knows, but not list the
    // folder; without root or without nogroup, only the owner gets in.
    if (workers && ::chown(path.constData(), uid_t(-1), workers->gr_gid) == 0)
        ::chmod(path.constData(), S_IRWXU | S_IXGRP | S_ISGID);
    else
        ::chmod(path.constData(), S_IRWXU);
}

QString PageSocketFolder::socket(const QString& name) const {
    return dir_.filePath(name);
}

QString TestDoor::start(const QStringList& pageSockets) {
    // A running nginx is stopped first, so calling start again replaces it.
    stop();
    const QString program = NginxProgram();
    if (program.isEmpty()) return QStringLiteral("nginx is not installed (package nginx-light)");
    const QString certificates = certificateFolder();
    if (certificates.isEmpty()) return QStringLiteral("the test certificates could not be made (openssl)");
    if (!prefix_.isValid()) return QStringLiteral("no folder for nginx");
    // The workers of a root nginx run as nobody: they must reach their temporary folders.
    QFile::setPermissions(prefix_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther);
    QDir(prefix_.path()).mkpath(QStringLiteral("temp"));

    QFile templateFile(SourceFile(QStringLiteral("server/door/nginx.conf.in")));
    if (!templateFile.open(QIODevice::ReadOnly))
        return QStringLiteral("server/door/nginx.conf.in is missing");
    QString upstreams;
    for (const QString& socket : pageSockets)
        upstreams += QStringLiteral("server unix:%1 max_fails=0; ").arg(socket);
    // The reservation is kept in reserved_ for as long as the door lives; port 0 means none could
    // be had.
    reserved_ = std::make_unique<ReservedPort>();
    port_ = reserved_->port();
    if (port_ == 0) return QStringLiteral("no port to reserve for nginx");
    QString config = QString::fromUtf8(templateFile.readAll());
    // Two workers; under root they run as nobody:nogroup, and otherwise the user line stays empty.
    config.replace(QStringLiteral("@WORKERS@"), QStringLiteral("2"))
        .replace(QStringLiteral("@USER@"),
                 geteuid() == 0 ? QStringLiteral("user nobody nogroup;") : QString())
        .replace(QStringLiteral("@PREFIX@"), prefix_.path())
        .replace(QStringLiteral("@UPSTREAMS@"), upstreams)
        .replace(QStringLiteral("@LISTEN@"), QStringLiteral("127.0.0.1:%1").arg(port_))
        .replace(QStringLiteral("@CERT@"), certificates + QStringLiteral("/door.crt"))
        .replace(QStringLiteral("@KEY@"), certificates + QStringLiteral("/door.key"));
    const QString configPath = prefix_.filePath(QStringLiteral("nginx.conf"));
    QFile configFile(configPath);
    if (!configFile.open(QIODevice::WriteOnly) || configFile.write(config.toUtf8()) < 0)
        return QStringLiteral("cannot write ") + configPath;
    configFile.close();

    nginx_ = std::make_unique<QProcess>();
    // nginx's own output goes to the test's terminal.
    nginx_->setProcessChannelMode(QProcess::ForwardedChannels);
    nginx_->start(program, {QStringLiteral("-p"), prefix_.path(), QStringLiteral("-c"), configPath,
                            QStringLiteral("-e"), prefix_.filePath(QStringLiteral("error.log"))});
    if (!nginx_->waitForStarted(5000)) return QStringLiteral("nginx did not start");
    // Up to 100 tries 50 ms apart, each probe taking up to 200 ms; an nginx that has exited ends
    // the wait at once.
    for (int i = 0; i < 100; ++i) {
        if (Accepts(port_)) return {};
        if (nginx_->state() == QProcess::NotRunning) break;
        QThread::msleep(50);
    }
    // The log is read before stop, so the failure message carries nginx's reason.
    const QString log = errorLog();
    stop();
    return QStringLiteral("nginx is not listening: ") + log;
}

void TestDoor::stop() {
    if (!nginx_) return;
    if (nginx_->state() != QProcess::NotRunning) {
        // terminate asks nginx to stop; kill follows only if it is still running after 5 s.
        nginx_->terminate();
        if (!nginx_->waitForFinished(5000)) {
            nginx_->kill();
            nginx_->waitForFinished(5000);
        }
    }
    nginx_.reset();
}

RawReply ParseRawReply(const QByteArray& all) {
    RawReply reply;
    const qsizetype end = all.indexOf("\r\n\r\n");
    // Without a blank line ending the head, the reply stays default.
    if (end < 0) return reply;
    const QList<QByteArray> lines = all.left(end).split('\n');
    // "HTTP/1.1 404 Not Found" gives 404; a status line without a second word gives 0.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    reply.body = all.mid(end + 4);
    return reply;
}

RawReply DoorExchange(int port, const QByteArray& request, const QString& source, int waitMs) {
    QSslSocket socket;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The test authority is added to the default trusted ones, so the door's certificate verifies.
    tls.addCaCertificates(TestDoor::authorityFile());
    socket.setSslConfiguration(tls);
    socket.bind(QHostAddress(source));
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
    // A failed connection or handshake gives an empty reply.
    if (!socket.waitForEncrypted(5000)) return {};
    socket.write(request);
    socket.flush();
    QByteArray all;
    while (socket.waitForReadyRead(waitMs) || socket.bytesAvailable()) all += socket.readAll();
    return ParseRawReply(all);
}
