/*
 * Downloads one file over HTTP in two blocking steps, each spinning a local event loop: Execute
 * sends the GET and waits only for the final response's headers, then StartDownLoad checks the
 * status, streams the body into a save file and waits for the end. The signal handlers share
 * reply_, file_, wait_ and outcome_, and end a wait through quitWait. A single stall timer,
 * restarted on each arriving piece once a file is open, turns a silent connection into an error.
 */
#include "community/cls_download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTimer>

#include "frame/translated.h"
#include "platform/disk_full.h"
#include "platform/http/http_client.h"
#include "platform/http/tls_trust.h"

namespace {

constexpr qint64 kPiece = 64 * 1024;
// What the request may hold unread before the socket stops taking data (between Execute and
// StartDownLoad, or while a GetData handler runs).
constexpr qint64 kReadBuffer = 1024 * 1024;

// One time-out shared by every instance, kept in a function-local static; SetStallTimeoutMs writes
// it and StallTimeoutMs reads it.
int& StallSlot() {
    static int ms = 60000;
    return ms;
}

// Eight random capital letters, a new agent for every request.
QByteArray RandomAgent() {
    QByteArray agent;
    for (int i = 0; i < 8; ++i) agent += char('A' + QRandomGenerator::global()->bounded(26));
    return agent;
}

QString FileFailure(const QString& path) {
    return Translated(QStringLiteral("不能写入文件“")) + path + Translated(QStringLiteral("”。"));
}

// The only names GetHeader answers by name, compared without case; any other name gets "0".
const char* const kKnownHeaders[] = {"Content-Length", "Content-Type", "Date", "Last-Modified", "Server"};

}  // namespace

// Single-shot, so each start gives one fresh period; the timer is a child of this object and goes
// with it.
clsDownLoad::clsDownLoad(QObject* parent) : QObject(parent) {
    stall_ = new QTimer(this);
    stall_->setSingleShot(true);
    connect(stall_, &QTimer::timeout, this, &clsDownLoad::onStall);
}

// The reply is disconnected before the abort so none of this object's slots runs during
// destruction; deleteLater because the reply may still be inside one of its own signals.
clsDownLoad::~clsDownLoad() {
    if (file_) file_->cancelWriting();
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

int clsDownLoad::StallTimeoutMs() {
    return StallSlot();
}

void clsDownLoad::SetStallTimeoutMs(int ms) {
    // Zero or a negative value restores the default of 60000 ms instead of turning the watch off.
    StallSlot() = ms > 0 ? ms : 60000;
}

void clsDownLoad::Execute() {
    // Any earlier request and half-written file go first, and the header state is reset so nothing
    // of the last response carries into this one.
    CloseAll();
    headers_.clear();
    headersIn_ = false;
    stalled_ = false;
    status_ = 0;
    reason_.clear();

    QUrl url = BuildUrl(QString(), url_.trimmed(), {});
    // BuildUrl is tried first; a text it cannot turn into a valid address gets a second, tolerant
    // parse.
    if (!url.isValid()) url = QUrl(url_.trimmed(), QUrl::TolerantMode);
    // Addresses come from the server's catalogue: only web addresses, never local files.
    const QString scheme = url.scheme().toLower();
    if (url_.trimmed().isEmpty() || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit ErrMassage(Translated(QStringLiteral("下载地址无效：")) + url_);
        return;
    }
    if (!manager_) manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, RandomAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The bytes on the wire are the file: no transparent decompression, so Content-Length counts them.
    request.setRawHeader("Accept-Encoding", "identity");
    ApplyServerTrust(request);
    reply_ = manager_->get(request);
    // Caps what is held unread, so a slow reader holds back the socket instead of filling memory.
    reply_->setReadBufferSize(kReadBuffer);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &clsDownLoad::onMetaData);
    connect(reply_, &QNetworkReply::readyRead, this, &clsDownLoad::onReadyRead);
    connect(reply_, &QNetworkReply::finished, this, &clsDownLoad::onFinished);

    outcome_ = Outcome::Running;
    // Here the timer covers the whole wait for headers, because onReadyRead restarts it only once
    // a file is open.
    stall_->start(StallTimeoutMs());
    QEventLoop loop;
    wait_ = &loop;
    // The wait is skipped when headers already came or the reply finished during setup; otherwise
    // onMetaData, onFinished, onStall or CloseAll ends it.
    if (reply_ && !headersIn_ && !reply_->isFinished()) loop.exec();
    wait_ = nullptr;
    stall_->stop();

    if (!reply_) {
        // Closed while waiting: by the owner (CloseAll) or by the stall time-out.
        if (stalled_)
            emit ErrMassage(Translated(QStringLiteral("连接服务器超时：")) + url_);
        else if (outcome_ == Outcome::Cancelled)
            emit Cancelled();
        return;
    }
    // A reply that finished without a metaDataChanged for its final response still gets its status
    // read here.
    if (!headersIn_) onMetaData();
    if (status_ == 0) {
        // No HTTP answer at all: refused, unknown host, dropped before the headers.
        const QString reason = reply_->errorString();
        releaseReply();
        emit ErrMassage(Translated(QStringLiteral("无法连接到下载地址：")) + url_ + QStringLiteral(" (") +
                        reason + QLatin1Char(')'));
    }
}

void clsDownLoad::onMetaData() {
    if (!reply_) return;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute yet: status_ stays 0, which Execute treats as no HTTP answer.
    if (!status.isValid()) return;
    const int code = status.toInt();
    // Redirects are followed: only the final response counts.
    if (code >= 300 && code < 400 &&
        reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() && !reply_->isFinished())
        return;
    status_ = code;
    reason_ = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    headers_ = reply_->rawHeaderPairs();
    headersIn_ = true;
    // Only Execute's header wait ends here; while a file is being written, new metadata does not
    // stop StartDownLoad's wait.
    if (!file_) quitWait();
}

void clsDownLoad::onReadyRead() {
    if (!file_) return;
    stall_->start(StallTimeoutMs());
    drain();
}

bool clsDownLoad::drain() {
    // Reads at most kPiece bytes at a time until nothing is buffered; a failed write calls fail,
    // which empties reply_ and file_. Each piece raises received_ and emits the running total,
    // e.g. 65536 and then 131072.
    while (reply_ && file_ && reply_->bytesAvailable() > 0) {
        const QByteArray piece = reply_->read(kPiece);
        if (file_->write(piece) != piece.size()) {
            fail(FileFailure(saveFile_));
            return false;
        }
        received_ += piece.size();
        emit GetData(received_);
    }
    return reply_ && file_;
}

void clsDownLoad::onFinished() {
    if (!reply_) return;
    if (!file_) {
        // Finished before StartDownLoad (an error page, a small file, a refused connection): Execute and
        // StartDownLoad read what it left.
        quitWait();
        return;
    }
    // Data that came with the finish is written first; if that failed, fail has already reported
    // it.
    if (!drain()) return;
    if (reply_->error() != QNetworkReply::NoError) {
        fail(Translated(QStringLiteral("下载中断：")) + reply_->errorString());
        return;
    }
    // expected_ is -1 when no usable Content-Length came, which skips this check; 1500 bytes
    // received against 2048 expected fails here.
    if (expected_ >= 0 && received_ != expected_) {
        fail(Translated(QStringLiteral("下载不完整：收到 %1 字节，应有 %2 字节。"))
                 .arg(received_)
                 .arg(expected_));
        return;
    }
    // On a failed commit the save file is dropped first, so fail finds no write to cancel.
    if (!CommitWhole(*file_)) {
        file_.reset();
        fail(FileFailure(saveFile_));
        return;
    }
    file_.reset();
    releaseReply();
    outcome_ = Outcome::Saved;
    quitWait();
    emit DownLoadOver();
}

void clsDownLoad::onStall() {
    if (!reply_) return;
    stalled_ = true;
    // During the body a stall is a failed download; before headers it only drops the reply, and
    // Execute, seeing stalled_ with no reply, reports the time-out.
    if (file_) {
        fail(Translated(QStringLiteral("下载中断：%1 秒没有收到数据。")).arg(StallTimeoutMs() / 1000));
        return;
    }
    releaseReply();
    quitWait();
}

bool clsDownLoad::StartDownLoad() {
    // Meaningful only after an Execute that got headers and left the reply open.
    if (!reply_ || !headersIn_) return false;
    received_ = 0;
    outcome_ = Outcome::Running;
    if (!StatusOk()) {
        const QString url = url_;
        releaseReply();
        emit ErrMassage(Translated(QStringLiteral("服务器不能提供文件（%1 %2）："))
                            .arg(status_)
                            .arg(QString::fromLatin1(reason_)) +
                        url);
        return false;
    }
    // Read before the body so onFinished can compare it with the bytes received.
    expected_ = ContentLength();

    file_ = std::make_unique<QSaveFile>(saveFile_);
    if (saveFile_.isEmpty() || !file_->open(QIODevice::WriteOnly)) {
        file_.reset();
        fail(FileFailure(saveFile_));
        return false;
    }
    stall_->start(StallTimeoutMs());
    QEventLoop loop;
    wait_ = &loop;
    // Data buffered since Execute is written first. A reply that had already finished signalled it
    // while file_ was null, so onFinished is called directly; otherwise the loop runs until
    // onFinished, fail or CloseAll quits it.
    if (drain()) {
        if (reply_->isFinished())
            onFinished();
        else
            loop.exec();
    }
    wait_ = nullptr;
    return outcome_ == Outcome::Saved;
}

// The partial file is discarded, the reply let go and the wait ended before the error is emitted,
// so a handler of ErrMassage finds the object idle.
void clsDownLoad::fail(const QString& message) {
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    releaseReply();
    outcome_ = Outcome::Failed;
    quitWait();
    emit ErrMassage(message);
}

void clsDownLoad::CloseAll() {
    // Only a close that interrupts a wait is a cancel; closing after a header probe is not.
    const bool waiting = wait_ && reply_ && outcome_ == Outcome::Running;
    // Both are judged before anything is released, since releasing clears reply_.
    const bool downloading = waiting && file_;
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    releaseReply();
    if (!waiting) return;
    outcome_ = Outcome::Cancelled;
    quitWait();
    // Execute reports its own cancel once its wait has ended.
    if (downloading) emit Cancelled();
}

void clsDownLoad::releaseReply() {
    stall_->stop();
    if (!reply_) return;
    // reply_ is cleared before the disconnect and abort, so anything that runs afterwards sees no
    // reply.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    // A finished reply needs no abort; deleteLater because this can run from inside the reply's
    // own signal.
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
}

void clsDownLoad::quitWait() {
    if (wait_) wait_->quit();
}

// Only the first Content-Length header counts: " 2048 " gives 2048, while a missing header, a text
// that is not a number or a negative value gives -1.
qint64 clsDownLoad::ContentLength() const {
    for (const auto& [key, value] : headers_) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
        bool ok = false;
        const qint64 length = value.trimmed().toLongLong(&ok);
        return ok && length >= 0 ? length : -1;
    }
    return -1;
}

QString clsDownLoad::GetHeader(const QString& name) const {
    // Before headers arrive, every question answers "0".
    if (!headersIn_) return QStringLiteral("0");
    const QString wanted = name.toUpper();
    // An empty name asks for the whole block: the status line and each header as "Name: value",
    // each followed by a NUL character, e.g. "HTTP/1.1 200 OK", NUL, "Content-Type: text/html",
    // NUL.
    if (wanted.isEmpty()) {
        QString raw = QStringLiteral("HTTP/1.1 %1 %2").arg(status_).arg(QString::fromLatin1(reason_));
        raw += QChar(0);
        for (const auto& [key, value] : headers_)
            raw += QString::fromLatin1(key) + QStringLiteral(": ") + QString::fromLatin1(value) + QChar(0);
        return raw;
    }
    // A known name that the response does not carry also answers "0".
    for (const char* known : kKnownHeaders) {
        if (QString::fromLatin1(known).toUpper() != wanted) continue;
        for (const auto& [key, value] : headers_)
            if (key.compare(known, Qt::CaseInsensitive) == 0) return QString::fromLatin1(value);
        return QStringLiteral("0");
    }
    return QStringLiteral("0");
}
