/*
 * Sets up a throwaway community server for tests: each TestCommunityServer gets a fresh PostgreSQL
 * database with the server schema loaded, a page service on it, and optionally a door in front of
 * one or two page services. The constructor stops at its first failure and keeps the text in
 * error_, which CommunityServerTest::SetUp asserts is empty. The destructor undoes the setup in
 * reverse: the connection, the door, the page services, the built-in URL and the saved CA setting,
 * and then it drops the database. The free functions drive the server's stored procedures through
 * a ServerCommand (log-on, registration, member fetch and save), or exchange raw bytes over TCP or
 * a local socket.
 */
#include "support/community_server.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <atomic>
#include <mutex>

#include "db/pg_error.h"
#include "frame/app_state.h"
#include "frame/http_procedures.h"
#include "frame/server_connection.h"
#include "online/user_record.h"
#include "pages/schema_loader.h"
#include "platform/door/server_error.h"
#include "platform/settings_store.h"
#include "support/pg_test_server.h"

namespace {

// The page service's password on the throwaway cluster.
const QString kPagesTestPassword = QStringLiteral("qntzp-pages-test");

// The pid separates test programs that run at once, and the atomic counter separates databases
// made in one program. The last part is 24 random bits as six hex digits, giving names such as
// qnt_test_4242_1_0a3f9c.
QString NewDatabaseName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("qnt_test_%1_%2_%3")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// The cluster's accounts, made once per test program. Test programs run at once and an account is the
// cluster's, not a database's: the first program makes them under a lock, the others then find them and
// their loads change nothing.
QString EnsureServerAccounts() {
    // The error is static, so every later call returns the first run's result without trying
    // again.
    static std::once_flag once;
    static QString error;
    std::call_once(once, [] {
        auto admin = PgConnection::Open(PgSuperuserParams(), &error);
        if (!admin) return;
        // The advisory lock belongs to the session. A second program blocks here until the first
        // program's admin connection closes, and then it finds the accounts already made.
        if (!admin->exec(QStringLiteral("SELECT pg_advisory_lock(72019302)")).ok) error = admin->lastError();
        if (error.isEmpty()) error = LoadServerAccounts(*admin);
        // The password is set even after an earlier failure, but its error is kept only when
        // nothing failed before, so the first failure is the one reported.
        const PgResult password =
            admin->exec(QStringLiteral("ALTER ROLE qntzp_pages PASSWORD '%1'").arg(kPagesTestPassword));
        if (error.isEmpty() && !password.ok) error = password.error;
    });  // closing the connection releases the lock
    return error;
}

}  // namespace

// previousCa_ is read before anything can fail, so the destructor always has the value to put
// back.
TestCommunityServer::TestCommunityServer() : dbname_(NewDatabaseName()) {
    previousCa_ = GetSetting(QStringLiteral("server_ca"));
    error_ = EnsureServerAccounts();
    if (!error_.isEmpty()) return;
    QString failure;
    auto postgres = PgConnection::Open(PgSuperuserParams(), &failure);
    if (!postgres) {
        error_ = QStringLiteral("superuser connection failed: ") + failure;
        return;
    }
    // A database name cannot be a parameter; this one is made here, never taken from input.
    const PgResult created =
        postgres->exec(QStringLiteral("CREATE DATABASE ") + PgConnection::QuoteIdentifier(dbname_));
    if (!created.ok) {
        error_ = created.error;
        return;
    }
    // This superuser connection to the new database lives as long as the fixture and is reset
    // before the database is dropped.
    admin_ = PgConnection::Open(PgSuperuserParams(dbname_), &failure);
    if (!admin_) {
        error_ = failure;
        return;
    }
    error_ = LoadServerSchema(*admin_);
    // The page service starts only on a database whose schema loaded.
    if (error_.isEmpty()) error_ = startPages();
}

TestCommunityServer::~TestCommunityServer() {
    // The client connection goes first, then the door, then the page services it forwards to. The
    // drop uses WITH (FORCE) to end any sessions that are left.
    ServerConnection().reset();
    door_.reset();
    secondPages_.reset();
    if (pages_) pages_->stop();
    pages_.reset();
    SetBuiltInServerUrl(QString());
    SaveSetting(QStringLiteral("server_ca"), previousCa_);
    admin_.reset();
    // If the superuser cannot connect, the database stays. The result of the drop is ignored.
    if (auto postgres = PgConnection::Open(PgSuperuserParams()))
        postgres->exec(QStringLiteral("DROP DATABASE IF EXISTS ") + PgConnection::QuoteIdentifier(dbname_) +
                       QStringLiteral(" WITH (FORCE)"));
}

// This is the same database as admin_, but reached as the qntzp_pages role with the password
// EnsureServerAccounts gave it.
PgParams TestCommunityServer::pagesParams() const {
    PgParams params = PgSuperuserParams(dbname_);
    params.user = QStringLiteral("qntzp_pages");
    params.password = kPagesTestPassword;
    return params;
}

// Called again, this replaces the running service on the same socket path and, through
// pages_->port(), the same port. addPages runs on the new service before it starts. The built-in
// URL moves to the service only while there is no door, whose URL takes precedence.
QString TestCommunityServer::startPages(const QString& staticRoot,
                                        const std::function<void(PageService&)>& addPages) {
    PageServiceConfig config;
    // Connections the program opened before keep working: the service comes back where it was.
    config.socketPath = sockets_.socket(QStringLiteral("pages-1.sock"));
    config.port = pages_ ? pages_->port() : 0;
    config.database = pagesParams();
    config.staticRoot = staticRoot;
    if (pages_) pages_->stop();
    pages_ = std::make_unique<PageService>(config);
    if (addPages) addPages(*pages_);
    QString failure;
    if (!pages_->start(&failure)) return failure;
    if (!door_) SetBuiltInServerUrl(pages_->baseUrl());
    return {};
}

// startPages must have succeeded first. A second service shares the database and static root,
// listens on its own socket, and takes port 0 as the first start does.
QString TestCommunityServer::startDoor(int pageServices) {
    if (!pages_) return QStringLiteral("no page service");
    QStringList sockets{pages_->socketPath()};
    if (pageServices > 1) {
        PageServiceConfig config;
        config.socketPath = sockets_.socket(QStringLiteral("pages-2.sock"));
        config.port = 0;
        config.database = pagesParams();
        config.staticRoot = pages_->staticRoot();
        secondPages_ = std::make_unique<PageService>(config);
        QString failure;
        if (!secondPages_->start(&failure)) return failure;
        sockets << secondPages_->socketPath();
    }
    door_ = std::make_unique<TestDoor>();
    if (QString failure = door_->start(sockets); !failure.isEmpty()) return failure;
    // The CA setting points at the door's authority file so that clients accept its certificate.
    // The destructor restores the earlier value.
    SaveSetting(QStringLiteral("server_ca"), TestDoor::authorityFile());
    SetBuiltInServerUrl(door_->url());
    return {};
}

void CommunityServerTest::SetUp() {
    if (!PgTestServerExpected()) GTEST_SKIP() << "no PostgreSQL test cluster (PGHOST unset)";
    server_ = std::make_unique<TestCommunityServer>();
    ASSERT_TRUE(server_->ok()) << server_->error().toStdString();
}

std::unique_ptr<DoorConnection> OpenTestConnection(const QString& credential) {
    auto connection = std::make_unique<DoorConnection>(BuiltInServerUrl());
    connection->open(credential);
    return connection;
}

// An empty result means the call threw no ServerError. Other exceptions pass through.
QString ServerErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ServerError& e) {
        return e.Description();
    }
    return QString();
}

// Fills every parameter of sp_trylogon. @z_pswd2 is the digest with "-2" appended. It returns
// @z_state as the procedure leaves it.
int CallTryLogon(ServerCommand& cmd, const QString& number, const QString& digest, int logonType,
                 const QString& nick, int right) {
    cmd.SetCommandText(QStringLiteral("sp_trylogon"));
    cmd.SetValue(QStringLiteral("@z_user_no"), number);
    cmd.SetValue(QStringLiteral("@z_pswd"), digest);
    cmd.SetValue(QStringLiteral("@z_pswd2"), digest + QStringLiteral("-2"));
    cmd.SetValue(QStringLiteral("@z_right"), right);
    cmd.SetValue(QStringLiteral("@z_acc_id"), 0);
    cmd.SetValue(QStringLiteral("@z_nick"), nick);
    cmd.SetValue(QStringLiteral("@z_state"), 0);
    cmd.SetValue(QStringLiteral("@z_group_id"), 0);
    cmd.SetValue(QStringLiteral("@z_logon_type"), logonType);
    // A log-on proves the account by its password alone, as the program's log-on does.
    cmd.ActiveConnection()->setCredential(QString());
    cmd.Execute();
    return cmd.Value(QStringLiteral("@z_state")).toInt();
}

qint32 RegisterTestAccount(ServerCommand& cmd, const QString& number, const QString& nick, int right) {
    // A registration (log-on type 1) counts only when the state comes back 3; any other state
    // gives account 0. It uses the same "digest-<number>" as LogOnTestAccount, so the account can
    // log on later.
    if (CallTryLogon(cmd, number, QStringLiteral("digest-") + number, 1, nick, right) != 3) return 0;
    return cmd.Value(QStringLiteral("@z_acc_id")).toInt();
}

qint32 LogOnTestAccount(ServerCommand& cmd, const QString& number) {
    // A log-on of type 0 succeeds only with state 1.
    if (CallTryLogon(cmd, number, QStringLiteral("digest-") + number, 0) != 1) return 0;
    return cmd.Value(QStringLiteral("@z_acc_id")).toInt();
}

// Returns 0 if the connection cannot be opened or the log-on fails. On success it copies the
// credential into App() and fills the current user record, so program code then acts as that
// account.
qint32 LogOnProgramUser(const QString& number) {
    std::unique_ptr<DoorConnection> connection;
    try {
        connection = OpenTestConnection();
    } catch (const ServerError&) {
        return 0;
    }
    ServerCommand cmd(connection.get());
    const qint32 account = LogOnTestAccount(cmd, number);
    if (account == 0) return 0;
    App().ServerCredential = connection->credential();
    Cls_User& user = CurrentUserRecord();
    user.acc_id = account;
    user.NickName = cmd.Value(QStringLiteral("@z_nick")).toString();
    user.curGroup_Id = cmd.Value(QStringLiteral("@z_group_id")).toInt();
    user.Logoned = true;
    return account;
}

void FetchTestMember(ServerCommand& cmd, qint32 id) {
    cmd.SetCommandText(QStringLiteral("sp_Getzpdata2"));
    // Blanking every parameter and then zeroing the numeric ones keeps values from an earlier
    // command on cmd out of this call.
    for (const QString& name : cmd.ParameterNames()) cmd.SetValue(name, QString());
    for (const char* number :
         {"@z_boy_sex", "@z_boy_active", "@z_mother_active", "@z_boy_sort", "@z_boy_right", "@z_myacc_id"})
        cmd.SetValue(QString::fromLatin1(number), 0);
    cmd.SetValue(QStringLiteral("@z_filial_id"), id);
    cmd.Execute();
}

qint32 SaveTestMember(ServerCommand& cmd, qint32 account, qint32 id, const TestServerMember& member,
                      QString* serverName) {
    cmd.SetCommandText(QStringLiteral("sp_savezpdata2"));
    cmd.SetValue(QStringLiteral("@z_accid"), account);
    cmd.SetValue(QStringLiteral("@z_filial_id"), id);
    cmd.SetValue(QStringLiteral("@z_father"), member.father);
    cmd.SetValue(QStringLiteral("@z_mother"), member.mother);
    cmd.SetValue(QStringLiteral("@z_filial"), member.name);
    cmd.SetValue(QStringLiteral("@z_Boy_Sex"), 0);      // the old "No"
    cmd.SetValue(QStringLiteral("@z_boy_active"), -1);  // the old "Yes"
    cmd.SetValue(QStringLiteral("@z_boy_birthday"), QStringLiteral("1901-02-03"));
    for (const char* text :
         {"@z_boy_death", "@z_mother_birthday", "@z_mother_death", "@z_mother_folk", "@z_m_education",
          "@z_m_position", "@z_boy_folk", "@z_boy_education", "@z_boy_position"})
        cmd.SetValue(QString::fromLatin1(text), QString());
    cmd.SetValue(QStringLiteral("@z_Mother_active"), true);
    cmd.SetValue(QStringLiteral("@z_c_jc_w_z_h"), QStringLiteral("a%b%c%d%e%f"));
    cmd.SetValue(QStringLiteral("@z_boy_sort"), 2);
    cmd.SetValue(QStringLiteral("@z_boy_right"), member.protection);
    cmd.Execute();
    // The name is read back because the procedure may store it changed. The returned id is
    // whatever the procedure leaves in @z_filial_id.
    if (serverName) *serverName = cmd.Value(QStringLiteral("@z_filial")).toString();
    return cmd.Value(QStringLiteral("@z_filial_id")).toInt();
}

// Binding to source lets a test connect from a chosen local address. If no connection is made
// within 5 s, a default RawReply is returned.
RawReply RawExchange(int port, const QByteArray& request, int waitMs, const QString& source) {
    QTcpSocket socket;
    socket.bind(QHostAddress(source));
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request);
    QByteArray all;
    while (socket.waitForReadyRead(waitMs) || socket.bytesAvailable()) all += socket.readAll();
    return ParseRawReply(all);
}

RawReply SocketExchange(const QString& socketPath, const QByteArray& request, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(request);
    QByteArray all;
    while (socket.waitForReadyRead(waitMs) || socket.bytesAvailable()) all += socket.readAll();
    return ParseRawReply(all);
}

RawReply RawPageRequest(int port, const QByteArray& method, const QByteArray& target,
                        const QString& credential) {
    // "Connection: close" makes the server end the reply by closing, which ends the read loop in
    // RawExchange. The blank line that ends the headers is appended in the call below.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!credential.isEmpty()) request += "Authorization: Bearer " + credential.toLatin1() + "\r\n";
    return RawExchange(port, request + "\r\n");
}
