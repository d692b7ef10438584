#include "pages/page_http_server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace {

// The longest request line served: the door's (nginx's large header buffer), which holds an e-book's
// publication with every field at its longest. The library refuses any line longer than its own limit,
// so a longer one reaches it without its query, which the request gets back before it is routed.
constexpr size_t kLongestRequestLine = 32 * 1024;
constexpr size_t kLibraryRequestLine = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;

thread_local int currentSocket = -1;
thread_local bool currentFromSocketFile = false;
thread_local bool trimAfter = false;

// Whether the socket becomes ready for the events within ms.
bool Ready(int sock, short events, int ms) {
    pollfd waiting{sock, events, 0};
    for (;;) {
        const int n = ::poll(&waiting, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// One connection's bytes, buffered across the requests it carries (the library's own stream is made anew
// for each request and would drop what a client sent ahead of its answer).
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs)
        : sock_(sock), readMs_(readTimeoutMs), writeMs_(writeTimeoutMs) {}

    // Waits for the next request up to ms, giving up early once stopping() says so.
    template <typename Stopping>
    bool awaitRequest(int ms, Stopping stopping) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (pos_ == end_) {
            if (stopping()) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  end - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) return false;
            if (Ready(sock_, POLLIN, int(std::min<long long>(left, 100)))) return true;
        }
        return true;
    }

    // The next line, '\n' included; false when the connection ends or stays silent before one came
    // whole, or when it is longer than most (then *line holds the most bytes).
    bool readLine(std::string* line, size_t most) {
        line->clear();
        char byte = 0;
        while (line->size() < most) {
            if (read(&byte, 1) != 1) return false;
            line->push_back(byte);
            if (byte == '\n') return true;
        }
        return false;
    }
    // What the library reads next, before the rest of the connection's bytes.
    void putBack(std::string bytes) {
        pending_ = std::move(bytes);
        pendingPos_ = 0;
    }

    bool is_readable() const override {
        return pendingPos_ < pending_.size() || pos_ < end_ || Ready(sock_, POLLIN, readMs_);
    }
    bool is_writable() const override { return Ready(sock_, POLLOUT, writeMs_) && peerStillThere(); }

    ssize_t read(char* ptr, size_t size) override {
        if (pendingPos_ < pending_.size()) {
            const size_t n = std::min(size, pending_.size() - pendingPos_);
            std::memcpy(ptr, pending_.data() + pendingPos_, n);
            pendingPos_ += n;
            return ssize_t(n);
        }
        if (pos_ < end_) {
            const size_t n = std::min(size, end_ - pos_);
            std::memcpy(ptr, buffer_ + pos_, n);
            pos_ += n;
            return ssize_t(n);
        }
        if (!Ready(sock_, POLLIN, readMs_)) return -1;
        // A large read goes straight to the caller; small ones (the head a byte at a time, a body in the
        // library's pieces of 4 KB) come from the buffer, filled as far as the socket has bytes.
        if (size >= sizeof buffer_) return receive(ptr, size);
        const ssize_t got = receive(buffer_, sizeof buffer_);
        if (got <= 0) return got;
        pos_ = 0;
        end_ = size_t(got);
        return read(ptr, size);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) return -1;
        for (;;) {
            const ssize_t sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            return sent;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            AddressOf(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            AddressOf(address, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    ssize_t receive(char* into, size_t size) {
        for (;;) {
            const ssize_t got = ::recv(sock_, into, size, 0);
            if (got < 0 && errno == EINTR) continue;
            return got;
        }
    }
    // Nothing to read, or something that is not the end: the peer has not closed its side.
    bool peerStillThere() const {
        if (!Ready(sock_, POLLIN, 0)) return true;
        char byte = 0;
        return ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }

    int sock_;
    int readMs_, writeMs_;
    char buffer_[64 * 1024];
    size_t pos_ = 0, end_ = 0;
    std::string pending_;
    size_t pendingPos_ = 0;
};

// A request line longer than the library takes, as "METHOD /path HTTP/1.1": the target it had goes to
// *target. A line the library would refuse anyway (no three parts, a second '?', a path too long) is
// kept as it is, and refused.
std::string WithoutQuery(const std::string& line, std::string* target) {
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    if (first == std::string::npos || last <= first || line.find(' ', first + 1) != last) return line;
    const std::string full = line.substr(first + 1, last - first - 1);
    const size_t query = full.find('?');
    if (query == std::string::npos || full.find('?', query + 1) != std::string::npos) return line;
    *target = full;
    return line.substr(0, first + 1) + full.substr(0, query) + line.substr(last);
}

// Answers 414 and reads what the caller still sends (a little, for a moment), so that the close does
// not reset the connection before the caller has read the answer.
void RefuseTooLong(ConnectionStream& stream, int sock) {
    static constexpr char kTooLong[] =
        "HTTP/1.1 414 URI Too Long\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    stream.write(kTooLong, sizeof kTooLong - 1);
    ::shutdown(sock, SHUT_WR);
    char rest[4096];
    for (size_t read = 0; read < 1024 * 1024 && Ready(sock, POLLIN, 1000);) {
        const ssize_t got = ::recv(sock, rest, sizeof rest, 0);
        if (got <= 0) break;
        read += size_t(got);
    }
}

int Milliseconds(time_t sec, time_t usec) {
    return int(sec * 1000 + usec / 1000);
}

}  // namespace

bool PageHttpServer::bindSocketFile(const QString& path, int backlog, QString* error) {
    const QByteArray name = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) {
        *error = QStringLiteral("not a path a socket can have: %1").arg(path);
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const auto failed = [&](int sock, const QString& why) {
        *error = why;
        if (sock >= 0) ::close(sock);
        return false;
    };
    struct stat found {};
    if (::lstat(name.constData(), &found) == 0) {
        if (!S_ISSOCK(found.st_mode))
            return failed(-1, QStringLiteral("%1 is there and is no socket").arg(path));
        // A service still listening there keeps it; one that ended left it behind.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe >= 0 && ::connect(probe, at, sizeof address) == 0)
            return failed(probe, QStringLiteral("another service listens on %1").arg(path));
        if (probe >= 0) ::close(probe);
        ::unlink(name.constData());
    }
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0 || ::bind(sock, at, sizeof address) != 0 || ::chmod(name.constData(), 0660) != 0 ||
        ::listen(sock, backlog) != 0)
        return failed(sock, QStringLiteral("cannot listen on %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    svr_sock_ = sock;
    socketFile_ = true;
    return true;
}

int PageHttpServer::CurrentSocket() {
    return currentSocket;
}

bool PageHttpServer::CurrentFromSocketFile() {
    return currentFromSocketFile;
}

void PageHttpServer::TrimAfterRequest() {
    trimAfter = true;
}

bool PageHttpServer::process_and_close_socket(socket_t sock) {
    ConnectionStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_));
    currentSocket = sock;
    currentFromSocketFile = socketFile_;
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        if (!stream.awaitRequest(Milliseconds(keep_alive_timeout_sec_, 0),
                                 [this] { return svr_sock_ == INVALID_SOCKET; }))
            break;
        std::string line, target;
        if (!stream.readLine(&line, kLongestRequestLine)) {
            if (line.size() >= kLongestRequestLine) RefuseTooLong(stream, sock);
            break;
        }
        if (line.size() > kLibraryRequestLine) line = WithoutQuery(line, &target);
        stream.putBack(std::move(line));
        bool closed = false;
        ok = process_request(
            stream, left == 1 || svr_sock_ == INVALID_SOCKET, closed, [&target](httplib::Request& req) {
                if (target.empty()) return;
                req.target = target;
                req.params.clear();
                httplib::detail::parse_query_text(target.substr(target.find('?') + 1), req.params);
            });
        // The request, its body and its answer are gone by now: what they took can go back.
        if (trimAfter) {
            trimAfter = false;
            malloc_trim(0);
        }
        if (!ok || closed) break;
    }
    currentSocket = -1;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
