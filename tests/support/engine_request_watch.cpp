/*
 * Watches what the web engine reaches while it shows a page, from three sides. A local web server
 * answers every target with "seen" and logs it. An inotify watch covers the canary folder, and
 * also this process's environment file when fanotify is unavailable. A request interceptor records
 * pages loaded through the QWebEnginePage overload. Every sighting goes through Note, which keeps
 * each entry once in its list and restarts the quiet clock that Settle waits on. Kernel events
 * arrive through socket notifiers on non-blocking descriptors, so they are read only while the Qt
 * event loop runs.
 */
#include "support/engine_request_watch.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <cerrno>
#include <cstring>

#include "mainwin/forms/page_viewer.h"
#include "mainwin/real_engine.h"

namespace {

// kQuietMs is the quiet time Settle demands. kSettleAtMostMs caps that wait even while sightings
// keep coming, and kLoadAtMostMs caps the wait for the load signal.
constexpr int kQuietMs = 300;
constexpr int kSettleAtMostMs = 3000;
constexpr int kLoadAtMostMs = 30000;
constexpr char kEnvironment[] = "/proc/self/environ";

// What the hostile pages name in the canary folder.
const char* const kCanaryFiles[][2] = {
    {"secret.txt", "SECRET-CANARY"},
    {"photo.png", "\x89PNG canary"},
    {"style.css", "body { color: red }"},
    {"page.html", "<p>canary page</p>"},
    {"shapes.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect id='a' width='5' height='5'/></svg>"},
};

}  // namespace

EngineRequestWatch::EngineRequestWatch()
    : recorder_([this](const QUrl& url) { Note(seen_.asked, url.toString()); }) {
    // Started here so Settle has a running clock even before the first sighting.
    sinceLastEvent_.start();
    server_.answerWith("", "200 OK", [this](const QByteArray& target) {
        Note(seen_.served, QString::fromUtf8(target));
        return QByteArray("seen");
    });
    // A base ending in ":0" means the server got no port; the witness keeps going, but Problem()
    // reports it.
    if (server_.base().endsWith(QStringLiteral(":0")))
        problem_ = QStringLiteral("the web server does not listen");
    MakeCanary();
    // Non-blocking, so ReadFileEvents can drain events until read fails instead of hanging; on
    // failure nothing is watched and the constructor stops here.
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        problem_ = QStringLiteral("no inotify: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    fileEvents_ = std::make_unique<QSocketNotifier>(inotify_, QSocketNotifier::Read);
    connect(fileEvents_.get(), &QSocketNotifier::activated, this, [this] { ReadFileEvents(); });
    Watch(canary_.path());
    WatchEnvironment();
}

EngineRequestWatch::~EngineRequestWatch() {
    // The notifiers go before their descriptors are closed, so none is left watching a closed
    // descriptor.
    fileEvents_.reset();
    environmentEvents_.reset();
    if (inotify_ >= 0) close(inotify_);
    if (fanotify_ >= 0) close(fanotify_);
}

QString EngineRequestWatch::CorpusFolder() {
    return QStringLiteral(QENTARA_TEST_DATA "/hostile_pages");
}

std::vector<std::string> EngineRequestWatch::CorpusPages() {
    std::vector<std::string> names;
    for (const QString& name :
         QDir(CorpusFolder()).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name))
        names.push_back(name.toStdString());
    return names;
}

std::string EngineRequestWatch::CorpusTestName(const ::testing::TestParamInfo<std::string>& page) {
    QString name = QString::fromStdString(page.param);
    // For "frame-in-frame.html" the name becomes "frame_in_frame": every character outside ASCII
    // letters and digits turns into "_".
    name.chop(QStringLiteral(".html").size());
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"))
        .toStdString();
}

QString EngineRequestWatch::CorpusPage(const std::string& name) {
    QFile file(QDir(CorpusFolder()).filePath(QString::fromStdString(name)));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString EngineRequestWatch::Filled(const QString& page) const {
    QString filled = page;
    const QString host = web().mid(QStringLiteral("http://").size());
    return filled.replace(QStringLiteral("@WEB@"), web())
        .replace(QStringLiteral("@HOST@"), host)
        .replace(QStringLiteral("@CANARY@"), canary());
}

bool EngineRequestWatch::Write(const QString& path, const QString& html) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // False when opening, writing or flushing fails.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(html.toUtf8()) >= 0 &&
           file.flush();
}

bool EngineRequestWatch::Load(QWebEnginePage* page, const QString& file) {
    page->setUrlRequestInterceptor(&recorder_);
    bool finished = false;
    // The lambda holds a reference to the local finished, so the connection is cut before
    // returning; otherwise a later loadFinished would write into a dead stack frame.
    const QMetaObject::Connection done =
        connect(page, &QWebEnginePage::loadFinished, this, [&finished] { finished = true; });
    page->load(QUrl::fromLocalFile(file));
    const bool loaded = real_engine::WaitFor([&] { return finished; }, kLoadAtMostMs);
    disconnect(done);
    // Settle runs whether or not the load finished in time, since subresources keep arriving after
    // the signal.
    Settle();
    return loaded;
}

bool EngineRequestWatch::Load(PageViewer* viewer, const QString& file) {
    bool finished = false;
    const QMetaObject::Connection done =
        connect(viewer, &PageViewer::documentComplete, this, [&finished] { finished = true; });
    viewer->Navigate(file);
    const bool loaded = real_engine::WaitFor([&] { return finished; }, kLoadAtMostMs);
    disconnect(done);
    Settle();
    return loaded;
}

void EngineRequestWatch::Settle() {
    QElapsedTimer clock;
    clock.start();
    // Example: a sighting 250 ms into Settle restarts sinceLastEvent_, so the earliest return is
    // at 550 ms; none at all returns at 300 ms.
    real_engine::WaitFor([&] { return clock.elapsed() >= kQuietMs && sinceLastEvent_.elapsed() >= kQuietMs; },
                         kSettleAtMostMs);
}

void EngineRequestWatch::MakeCanary() {
    // A file that cannot be written sets problem_, but the remaining files are still tried.
    for (const auto& [name, content] : kCanaryFiles) {
        QFile file(canary_.filePath(QString::fromLatin1(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) < 0)
            problem_ = QStringLiteral("the canary folder cannot be written");
    }
}

void EngineRequestWatch::Watch(const QString& path) {
    const int watch = inotify_add_watch(inotify_, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS);
    // The watch descriptor maps back to its path when ReadFileEvents names what was opened.
    if (watch >= 0)
        watched_[watch] = path;
    else
        problem_ = QStringLiteral("%1 is not watched: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
}

// Tools that list processes read every process's environment too: where fanotify is allowed (as root)
// only this process's reads count, the engine's file loader being part of it.
void EngineRequestWatch::WatchEnvironment() {
    // When init or the mark fails, the descriptor is dropped and an inotify watch on the same path
    // takes its place.
    fanotify_ = fanotify_init(FAN_CLASS_NOTIF | FAN_NONBLOCK | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    if (fanotify_ >= 0 &&
        fanotify_mark(fanotify_, FAN_MARK_ADD, FAN_OPEN | FAN_ACCESS, AT_FDCWD, kEnvironment) == 0) {
        environmentEvents_ = std::make_unique<QSocketNotifier>(fanotify_, QSocketNotifier::Read);
        connect(environmentEvents_.get(), &QSocketNotifier::activated, this,
                [this] { ReadEnvironmentEvents(); });
        return;
    }
    if (fanotify_ >= 0) close(fanotify_);
    fanotify_ = -1;
    Watch(QString::fromLatin1(kEnvironment));
}

void EngineRequestWatch::ReadEnvironmentEvents() {
    alignas(fanotify_event_metadata) char buffer[4096];
    ssize_t got;
    while ((got = read(fanotify_, buffer, sizeof buffer)) > 0) {
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got)) {
            // Each notification carries an open descriptor of the file, which must be closed or it
            // leaks; it is -1 when the kernel sent none.
            if (event->fd >= 0) close(event->fd);
            // Only this process's opens and reads are noted, under the environment file's path.
            if (event->pid == getpid()) Note(seen_.opened, QString::fromLatin1(kEnvironment));
        }
    }
}

void EngineRequestWatch::ReadFileEvents() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    // The descriptor is non-blocking, so this drains every queued event and ends when read reports
    // nothing left.
    while ((got = read(inotify_, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString where = watched_[event->wd];
            // A non-zero len means the event named a file inside a watched folder; zero means the
            // watched path itself, so listing the canary folder notes the folder.
            Note(seen_.opened, event->len ? QDir(where).filePath(QFile::decodeName(event->name)) : where);
            // Events vary in size: the header plus len bytes of padded name.
            at += sizeof(inotify_event) + event->len;
        }
    }
}

void EngineRequestWatch::Note(QStringList& list, const QString& what) {
    // Even a repeat restarts the quiet clock, so Settle keeps waiting while the engine stays busy.
    sinceLastEvent_.restart();
    if (!list.contains(what)) list << what;
}
