#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "db/pg_connection.h"

// Database connections shared by the service's worker threads; each request holds one at a time. The
// number open is bounded, so that a crowd of requests queues here instead of exhausting the database's
// connections.
//
// The queue is fair between callers. An address (an IPv6 caller by its /64, which one subscriber
// holds whole) holds a quarter whatever others do, and so does an account (one account from many
// addresses is one caller); beyond that a caller may use connections nobody else asks for, but not for
// work that may hold one long (what nobody asks for now may be asked for a moment later). Such lasting
// work (batches and calls with pictures, and any call of an account whose calls held connections for long
// lately), whoever asks it, holds at most half of the pool together: the rest stays for short calls. An
// eighth of the pool is kept for callers that hold none and, with an account, worked little lately (many
// users behind one address are not starved, nor can one caller or a few take everything). The callers
// without a credential together hold at most half of the connections (what costly work anybody may ask
// for without an account), the last eighth of that half for log-ons only; of the rest an address holds one
// (two in a pool of 32) and never more, and an address whose readings held connections for long lately
// leaves another eighth of the pool to the others, so that a few addresses sending costly work cannot
// keep every caller without a credential waiting. A connection that comes free goes to the waiter
// within its shares whose caller holds fewest (without a credential, one that worked little lately
// first), the earliest of those first; to one beyond its shares only when none is within.
class ConnectionPool {
public:
    explicit ConnectionPool(PgParams params, size_t maxOpen = 16)
        : params_(std::move(params)), maxOpen_(maxOpen) {}

    // Who asks: what the shares count.
    struct Claim {
        QString address;
        bool anonymous = true;  // without a credential
        bool logOn = false;     // a log-on (also without a credential)
        qint32 account = 0;     // the account its credential stands for, once known
        bool lasting = false;   // it may hold its connection long (a batch, or pictures)
        // Counted as lasting work by the pool: its account's calls held connections for long lately.
        bool heavy = false;
    };

    struct Lease {
        std::unique_ptr<PgConnection> connection;
        bool reused = false;  // it had served earlier requests
        Claim claim;          // as the pool counts it
        std::chrono::steady_clock::time_point lent;
        bool last = false;  // one of the last connections, kept for callers that hold none
    };
    // An open connection: an idle one whose server is still there, else a new one. It waits in the queue
    // until the deadline, and gives up at once when stopped() says so. No connection (and *error set) when
    // the database cannot be reached or none came to it.
    Lease take(const Claim& claim, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& stopped, QString* error);
    // A connection take() lent, back to the pool; a closed one is dropped and its place freed.
    void give(Lease lease);
    // The lease's caller turned out to act for the account: counted for it from now. When that takes
    // the account beyond its share, it keeps the connection only where the queue would hand it one with
    // nobody else waiting; else the connection goes back (false): the caller asks again as the account,
    // and waits its turn.
    bool settle(Lease& lease, qint32 account);
    // Closes every idle connection: one turned out dead, so the database may have restarted and the
    // others, as old, are likely dead too.
    void dropIdle();

    // Connections each address, and each account, may hold while others wait; those all callers without
    // a credential may hold at all, and those one address may hold of them while others wait.
    size_t addressShare() const { return std::max<size_t>(1, maxOpen_ / 4); }
    size_t accountShare() const { return addressShare(); }
    size_t anonymousShare() const { return std::max<size_t>(1, maxOpen_ / 2); }
    size_t anonymousAddressShare() const { return std::max<size_t>(1, maxOpen_ / 16); }
    // Connections lasting work may hold at all.
    size_t lastingShare() const { return std::max<size_t>(1, maxOpen_ / 2); }
    // Connections a caller beyond its shares leaves free.
    size_t reserve() const { return std::max<size_t>(1, maxOpen_ / 8); }

    // The caller an address counts as: an IPv6 address by its /64 ("2001:db8:1:2::/64"), anything else
    // as it is.
    static QString CallerOf(const QString& address);
    // Readings without a credential that held connections this long lately (their time, forgiven at a
    // tenth of the time since) make their address a heavy one; an account's calls (its lasting work
    // apart) the account.
    static constexpr std::chrono::milliseconds kHeavyAfter{1000};

private:
    struct Waiter {
        Claim claim;
        std::condition_variable granted;
        bool served = false;
        bool last = false;
        std::unique_ptr<PgConnection> connection;  // served with an idle one; none: open a new one
    };
    using Clock = std::chrono::steady_clock;
    // How a waiter ranks (lower first): beyond its shares, what its caller holds, heavy.
    using Rank = std::tuple<bool, size_t, bool>;
    size_t free() const { return idle_.size() + (maxOpen_ - open_); }
    bool anonymousMayTake(const Claim& claim) const;
    // An address whose readings without a credential held connections for long lately, or an account
    // whose calls did.
    bool workedLong(const Claim& claim, Clock::time_point now) const;
    void noteWork(const Lease& lease, Clock::time_point now);
    // What the caller holds now: the more of its address's and its account's.
    size_t holds(const Claim& claim) const;
    bool withinShares(const Claim& claim) const;
    // Whether a free connection may go to the claim, with this many free: nullopt when not, else how it
    // ranks among the waiters (lower first).
    std::optional<Rank> rankOf(const Claim& claim, size_t freeNow, Clock::time_point now) const;
    // Serves waiters while connections are free and the shares allow, best first.
    void serveWaiters();
    void hold(const Claim& claim, int by);
    void holdForAccount(qint32 account, int by);

    PgParams params_;
    size_t maxOpen_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
    size_t open_ = 0;             // idle and lent out
    std::list<Waiter*> waiters_;  // in order of arrival
    std::map<QString, size_t> heldBy_;
    std::map<qint32, size_t> heldByAccount_;
    std::map<QString, size_t> heldAnonymousBy_;  // readings without a credential, by address
    size_t heldAnonymous_ = 0;                   // log-ons included
    size_t heldLasting_ = 0;
    // The time work held connections, as it stood at a moment.
    struct Work {
        double seconds = 0;
        Clock::time_point at;
        double now(Clock::time_point when) const;  // forgiven since
    };
    template <typename Key>
    static void NoteWork(std::map<Key, Work>& work, const Key& key, double seconds, Clock::time_point now);
    template <typename Key>
    static bool WorkedLong(const std::map<Key, Work>& work, const Key& key, Clock::time_point now);
    std::map<QString, Work> anonymousWork_;  // readings without a credential, by address
    std::map<qint32, Work> accountWork_;     // calls with one, by account
};
