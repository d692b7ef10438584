#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

// What the bodies of the requests in work may hold together. A body takes memory from its first byte
// until its request is answered (read, parsed, then waiting for a database connection and used), before
// any share of the pool applies: a large one is read only once it fits beside the others, so that many
// at once queue here instead of taking the service's memory. Bodies of callers without a credential
// hold at most half of it, an address (an IPv6 caller by its /64) at most a quarter, so that neither
// keeps the others' uploads waiting; a small body (a log-on, a reading) is not counted.
class BodiesInFlight {
public:
    // Bodies of this size or less pass without being counted.
    static constexpr qint64 kSmall = 64 * 1024;

    explicit BodiesInFlight(qint64 most) : most_(most) {}

    // Room for one body, given back when it goes.
    class Room {
    public:
        Room() = default;
        Room(Room&& other) noexcept;
        Room& operator=(Room&&) = delete;
        ~Room();
        bool granted() const { return granted_; }

    private:
        friend class BodiesInFlight;
        BodiesInFlight* owner_ = nullptr;
        QString address_;
        bool anonymous_ = false;
        qint64 bytes_ = 0;
        bool granted_ = false;
    };

    // Room for a body of this many bytes (the largest a body may have when it does not say), waiting
    // for it until the deadline; not granted when none came.
    Room take(const QString& address, bool anonymous, qint64 bytes,
              std::chrono::steady_clock::time_point deadline);

private:
    bool fits(const QString& address, bool anonymous, qint64 bytes) const;
    void give(const Room& room);

    const qint64 most_;
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 held_ = 0;
    qint64 heldAnonymous_ = 0;
    std::map<QString, qint64> heldBy_;
};
