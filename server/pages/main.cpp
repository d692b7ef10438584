// The community server's page service: qentara_server --help says how to start it.

#include <QCommandLineParser>
#include <QCoreApplication>

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>

#include "pages/board_desk.h"
#include "pages/page_service.h"
#include "pages/printable_text.h"
#include "pages/schema_loader.h"

namespace {

// Opens its own connection for the one command and reports on standard error, prefixed
// "qentara_server: ", with exit status 1 for any failure. The desk and user numbers and the HTML
// are passed on as the command line gave them.
int RunDesk(const PgParams& database, const QString& deskNo, const QString& userNo, const QString& html) {
    QString error;
    auto db = PgConnection::Open(database, &error);
    if (!db) {
        std::cerr << "qentara_server: " << error.toStdString() << std::endl;
        return 1;
    }
    // With a user number, the desk answers that user and prints the stamp DeskAnswer returns.
    // Without one, it lists what is waiting. A failure is told by error being set, not by the
    // returned stamp or list.
    if (!userNo.isEmpty()) {
        const QString stamp = DeskAnswer(*db, deskNo, userNo, html, &error);
        if (!error.isEmpty()) {
            // Error text and the user number go through PrintableText before reaching the
            // terminal, since both can carry what the database or the caller put in them.
            std::cerr << "qentara_server: " << PrintableText(error).toStdString() << std::endl;
            return 1;
        }
        std::cout << "Answered " << PrintableText(userNo).toStdString() << " at " << stamp.toStdString()
                  << std::endl;
        return 0;
    }
    const QList<DeskMessage> waiting = DeskWaiting(*db, deskNo, &error);
    if (!error.isEmpty()) {
        std::cerr << "qentara_server: " << PrintableText(error).toStdString() << std::endl;
        return 1;
    }
    // The listing is printed as DeskListing builds it, with no line end added, and flushed at
    // once.
    std::cout << DeskListing(waiting).toStdString() << std::flush;
    return 0;
}

// Gives the number back to its owner, whose installation secret comes on the standard input (never on
// the command line, where the shell's history and the process list would keep it).
int RunRelease(const PgParams& database, const QString& number) {
    // The prompt is shown only at a terminal and goes to standard error, so a secret piped in gets
    // no prompt and standard output keeps only the result.
    if (isatty(STDIN_FILENO))
        std::cerr << "The owner's installation secret (its setting installation_secret): " << std::flush;
    // Only the first line is read, and it is trimmed before use, so a trailing newline or spaces
    // from a file or echo do not become part of the secret.
    std::string secret;
    std::getline(std::cin, secret);
    QString error;
    auto db = PgConnection::Open(database, &error);
    // When the connection cannot be opened, DeskRelease is not called and error already holds
    // Open's message, so the check below reports it.
    const int others = db ? DeskRelease(*db, number, QString::fromStdString(secret).trimmed(), &error) : 0;
    if (!error.isEmpty()) {
        std::cerr << "qentara_server: " << PrintableText(error).toStdString() << std::endl;
        return 1;
    }
    std::cout << "Gave " << PrintableText(number).toStdString() << " back to its owner (" << others
              << " of its 2 numbers were another secret's): its installation uses them at once." << std::endl;
    return 0;
}

}  // namespace

// Options are parsed first. Then --load-schema, --release and --desk are checked in that order,
// each ending the process, so with both --release and --desk set only the release runs. The page
// service starts only when none of the three is given.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qentara_server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Pages and files of the community server, on its PostgreSQL database. The database password is "
        "taken from PGPASSWORD or the password file, as for every libpq program."));
    parser.addHelpOption();
    const QCommandLineOption socket(
        {QStringLiteral("socket")},
        QStringLiteral("The Unix socket the door (nginx) reaches the pages on, in a folder that only this "
                       "account and the door's workers may enter. It listens on nothing else; the door names "
                       "each request's caller in X-Real-IP."),
        QStringLiteral("path"));
    const QCommandLineOption root(
        {QStringLiteral("root")},
        QStringLiteral("Folder of the static files (update files, e-books, messages)."),
        QStringLiteral("folder"));
    const QCommandLineOption dbHost({QStringLiteral("db-host")},
                                    QStringLiteral("Database host or socket folder."), QStringLiteral("host"),
                                    QStringLiteral("127.0.0.1"));
    const QCommandLineOption dbPort({QStringLiteral("db-port")}, QStringLiteral("Database port."),
                                    QStringLiteral("port"), QStringLiteral("15432"));
    const QCommandLineOption dbName({QStringLiteral("db-name")}, QStringLiteral("Database name."),
                                    QStringLiteral("name"), QStringLiteral("qntzpsvr01"));
    const QCommandLineOption dbUser({QStringLiteral("db-user")},
                                    QStringLiteral("Database account: the page service's own (qntzp_pages), "
                                                   "or the cluster's administrator for --load-schema."),
                                    QStringLiteral("user"), QStringLiteral("qntzp_pages"));
    const QCommandLineOption loadSchema(
        {QStringLiteral("load-schema")},
        QStringLiteral("Load (or bring up to date) the server's schema and accounts, then end. Needs the "
                       "cluster's administrator as --db-user."));
    const QCommandLineOption quiet({QStringLiteral("quiet")}, QStringLiteral("Do not log each request."));
    const QCommandLineOption desk(
        {QStringLiteral("desk")},
        QStringLiteral("Answer as this desk member instead of serving pages: without --answer-to, print "
                       "what users wrote to it since the last look."),
        QStringLiteral("desk-no"));
    const QCommandLineOption answerTo({QStringLiteral("answer-to")},
                                      QStringLiteral("With --desk: the user's board number to answer."),
                                      QStringLiteral("user-no"));
    const QCommandLineOption text({QStringLiteral("text")},
                                  QStringLiteral("With --answer-to: the answer (HTML)."),
                                  QStringLiteral("html"));
    const QCommandLineOption release(
        {QStringLiteral("release")},
        QStringLiteral("Give a user's board number (and the installation number made from it) back to its "
                       "owner, whose installation secret is read from the standard input, then end."),
        QStringLiteral("board-no"));
    parser.addOptions(
        {socket, root, dbHost, dbPort, dbName, dbUser, loadSchema, quiet, desk, answerTo, text, release});
    // On --help, or on an unknown option, process() prints and ends the program here.
    parser.process(app);

    // The configuration is filled before any mode is chosen. The three one-shot modes use only its
    // database part.
    PageServiceConfig config;
    config.socketPath = parser.value(socket);
    config.staticRoot = parser.value(root);
    config.logRequests = !parser.isSet(quiet);
    config.database.host = parser.value(dbHost);
    config.database.port = parser.value(dbPort);
    config.database.dbname = parser.value(dbName);
    config.database.user = parser.value(dbUser);

    if (parser.isSet(loadSchema)) {
        QString error;
        auto owner = PgConnection::Open(config.database, &error);
        // LoadServerSchema answers an empty string on success, so a single error check covers both
        // a failed connection and a failed load.
        if (owner) error = LoadServerSchema(*owner);
        if (!error.isEmpty()) {
            std::cerr << "qentara_server: the schema could not be loaded: " << error.toStdString()
                      << std::endl;
            return 1;
        }
        return 0;
    }

    if (parser.isSet(release)) return RunRelease(config.database, parser.value(release));
    if (parser.isSet(desk))
        return RunDesk(config.database, parser.value(desk), parser.value(answerTo), parser.value(text));

    // Signals are taken by sigwait below, not by a handler that would run on any thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created after this inherit the blocked mask, including any the service starts.
    // SIGINT or SIGTERM therefore stays pending for sigwait instead of ending the process or
    // landing on a worker.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    PageService service(config);
    QString error;
    // A service that cannot start, for example on a socket path it cannot listen on, ends the
    // program with status 1 before anything is printed to standard output.
    if (!service.start(&error)) {
        std::cerr << "qentara_server: " << error.toStdString() << std::endl;
        return 1;
    }
    std::cout << "Community server pages on " << service.socketPath().toStdString() << ", database "
              << config.database.dbname.toStdString() << " on " << config.database.host.toStdString() << ':'
              << config.database.port.toStdString() << ". Ctrl-C stops it." << std::endl;
    int received = 0;
    // The main thread waits here until either signal arrives. Which one arrived is not used: both
    // lead to the same stop.
    sigwait(&stopSignals, &received);
    // The service is stopped before main returns, so it ends while the application object still
    // exists.
    service.stop();
    return 0;
}
