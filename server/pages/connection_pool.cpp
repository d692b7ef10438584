#include "pages/connection_pool.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// How often a waiter looks whether its request was stopped (its caller gone).
constexpr auto kLookAgain = std::chrono::milliseconds(250);
// A heavy address's readings are forgiven at this share of the time that passes.
constexpr double kForgiven = 0.1;
// Addresses whose work is remembered before those forgiven whole are forgotten.
constexpr size_t kWorkRemembered = 4096;

template <typename Key>
size_t HeldIn(const std::map<Key, size_t>& held, const Key& key) {
    const auto found = held.find(key);
    return found == held.end() ? 0 : found->second;
}

template <typename Key>
void Adjust(std::map<Key, size_t>& held, const Key& key, int by) {
    size_t& count = held[key];
    count += size_t(by);
    if (count == 0) held.erase(key);
}

}  // namespace

QString ConnectionPool::CallerOf(const QString& address) {
    unsigned char bytes[16];
    if (!address.contains(QLatin1Char(':')) ||
        inet_pton(AF_INET6, address.toLatin1().constData(), bytes) != 1)
        return address;
    char text[INET6_ADDRSTRLEN] = {};
    // An IPv4 address written as IPv6 is that IPv4 address: every one of them lies in the same /64.
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(kMapped, kMapped + 12, bytes)) {
        inet_ntop(AF_INET, bytes + 12, text, sizeof text);
        return QString::fromLatin1(text);
    }
    std::fill(bytes + 8, bytes + 16, 0);
    inet_ntop(AF_INET6, bytes, text, sizeof text);
    return QString::fromLatin1(text) + QStringLiteral("/64");
}

double ConnectionPool::Work::now(Clock::time_point when) const {
    return std::max(0.0, seconds - kForgiven * std::chrono::duration<double>(when - at).count());
}

template <typename Key>
bool ConnectionPool::WorkedLong(const std::map<Key, Work>& work, const Key& key, Clock::time_point now) {
    const auto found = work.find(key);
    return found != work.end() && found->second.now(now) > std::chrono::duration<double>(kHeavyAfter).count();
}

template <typename Key>
void ConnectionPool::NoteWork(std::map<Key, Work>& work, const Key& key, double seconds,
                              Clock::time_point now) {
    if (work.size() >= kWorkRemembered)
        std::erase_if(work, [now](const auto& entry) { return entry.second.now(now) == 0; });
    Work& worked = work[key];
    worked.seconds = worked.now(now) + seconds;
    worked.at = now;
}

bool ConnectionPool::workedLong(const Claim& claim, Clock::time_point now) const {
    if (claim.logOn) return false;
    if (claim.anonymous) return WorkedLong(anonymousWork_, claim.address, now);
    return claim.account != 0 && WorkedLong(accountWork_, claim.account, now);
}

void ConnectionPool::noteWork(const Lease& lease, Clock::time_point now) {
    const Claim& claim = lease.claim;
    if (claim.logOn) return;
    const double seconds = std::chrono::duration<double>(now - lease.lent).count();
    if (claim.anonymous) NoteWork(anonymousWork_, claim.address, seconds, now);
    // An account's batches and pictures are lasting work whatever it did before.
    else if (claim.account != 0 && !claim.lasting)
        NoteWork(accountWork_, claim.account, seconds, now);
}

bool ConnectionPool::anonymousMayTake(const Claim& claim) const {
    if (!claim.anonymous) return true;
    // The last of the half goes only to a log-on: readings without an account cannot keep users out.
    return heldAnonymous_ + (claim.logOn ? 0 : reserve()) < anonymousShare();
}

size_t ConnectionPool::holds(const Claim& claim) const {
    const size_t byAddress = HeldIn(heldBy_, claim.address);
    return claim.account == 0 ? byAddress : std::max(byAddress, HeldIn(heldByAccount_, claim.account));
}

bool ConnectionPool::withinShares(const Claim& claim) const {
    if (HeldIn(heldBy_, claim.address) >= addressShare()) return false;
    if (claim.account != 0 && HeldIn(heldByAccount_, claim.account) >= accountShare()) return false;
    return !claim.anonymous || claim.logOn ||
           HeldIn(heldAnonymousBy_, claim.address) < anonymousAddressShare();
}

void ConnectionPool::hold(const Claim& claim, int by) {
    Adjust(heldBy_, claim.address, by);
    holdForAccount(claim.account, by);
    if (claim.lasting || claim.heavy) heldLasting_ += size_t(by);
    if (!claim.anonymous) return;
    heldAnonymous_ += size_t(by);
    if (!claim.logOn) Adjust(heldAnonymousBy_, claim.address, by);
}

void ConnectionPool::holdForAccount(qint32 account, int by) {
    if (account != 0) Adjust(heldByAccount_, account, by);
}

std::optional<ConnectionPool::Rank> ConnectionPool::rankOf(const Claim& claim, size_t freeNow,
                                                           Clock::time_point now) const {
    // The last few connections go to a caller that holds none (and, with an account, worked little lately):
    // a few callers each within their share cannot together keep a newcomer waiting. Beyond its shares a
    // caller takes none of those, nor, without a credential, the last few of the half (a log-on's), nor, for
    // a reading, as many again (those of the addresses that hold none of the half).
    if (!anonymousMayTake(claim)) return std::nullopt;
    const bool isHeavy = workedLong(claim, now);
    // An account whose calls held connections long lately asks for lasting work again, whatever the call.
    const bool heavyAccount = isHeavy && !claim.anonymous;
    const bool lasting = claim.lasting || heavyAccount;
    if (lasting && heldLasting_ >= lastingShare()) return std::nullopt;
    const size_t held = holds(claim);
    const bool beyond = !withinShares(claim);
    if ((held > 0 || heavyAccount) && freeNow <= reserve()) return std::nullopt;
    if (beyond && lasting) return std::nullopt;
    if (beyond && claim.anonymous && heldAnonymous_ + (claim.logOn ? 1 : 2) * reserve() >= anonymousShare())
        return std::nullopt;
    if (claim.anonymous && !claim.logOn) {
        // A reading without a credential: never beyond its address's one, and a heavy address leaves the
        // last of the readings' connections to the others.
        if (HeldIn(heldAnonymousBy_, claim.address) >= anonymousAddressShare()) return std::nullopt;
        if (isHeavy && heldAnonymous_ + 2 * reserve() >= anonymousShare()) return std::nullopt;
    }
    return Rank{beyond, held, isHeavy};
}

void ConnectionPool::serveWaiters() {
    const Clock::time_point now = Clock::now();
    while (free() > 0 && !waiters_.empty()) {
        auto best = waiters_.end();
        Rank bestRank;
        for (auto w = waiters_.begin(); w != waiters_.end(); ++w) {
            const std::optional<Rank> rank = rankOf((*w)->claim, free(), now);
            if (!rank) continue;
            if (best == waiters_.end() || *rank < bestRank) {
                best = w;
                bestRank = *rank;
            }
        }
        if (best == waiters_.end()) return;
        Waiter& waiter = **best;
        waiters_.erase(best);
        waiter.claim.heavy = !waiter.claim.anonymous && workedLong(waiter.claim, now);
        waiter.last = free() <= reserve();
        hold(waiter.claim, 1);
        while (!idle_.empty() && !waiter.connection) {
            waiter.connection = std::move(idle_.back());
            idle_.pop_back();
            // A restarted database leaves dead connections behind: they are replaced, never handed out.
            if (!waiter.connection->stillAlive()) {
                waiter.connection.reset();
                --open_;
            }
        }
        if (!waiter.connection) ++open_;  // the waiter opens it
        waiter.served = true;
        waiter.granted.notify_one();
    }
}

ConnectionPool::Lease ConnectionPool::take(const Claim& asked, std::chrono::steady_clock::time_point deadline,
                                           const std::function<bool()>& stopped, QString* error) {
    std::unique_lock lock(mutex_);
    Waiter me;
    me.claim = asked;
    me.claim.address = CallerOf(asked.address);
    waiters_.push_back(&me);
    serveWaiters();
    while (!me.served) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || (stopped && stopped())) {
            waiters_.remove(&me);
            if (error) *error = QStringLiteral("every database connection stayed busy");
            return {};
        }
        me.granted.wait_until(lock, std::min(deadline, now + kLookAgain));
    }
    // As it was counted when served.
    const Claim& claim = me.claim;
    if (me.connection) return {std::move(me.connection), true, claim, Clock::now(), me.last};
    lock.unlock();
    std::unique_ptr<PgConnection> connection = PgConnection::Open(params_, error);
    if (connection) return {std::move(connection), false, claim, Clock::now(), me.last};
    lock.lock();
    --open_;
    hold(claim, -1);
    serveWaiters();
    return {};
}

void ConnectionPool::give(Lease lease) {
    if (!lease.connection) return;
    std::lock_guard lock(mutex_);
    noteWork(lease, Clock::now());
    hold(lease.claim, -1);
    if (lease.connection->isOpen())
        idle_.push_back(std::move(lease.connection));
    else
        --open_;
    serveWaiters();
}

bool ConnectionPool::settle(Lease& lease, qint32 account) {
    if (account == 0 || !lease.connection) return true;
    std::lock_guard lock(mutex_);
    const Clock::time_point now = Clock::now();
    // Counted as the account with its connection free again: within the account's share it keeps it,
    // beyond it only as a waiter would be given it when nobody else waits; as lasting work (the account
    // worked long lately) only as a waiter would be given it.
    hold(lease.claim, -1);
    lease.claim.account = account;
    lease.claim.heavy = !lease.claim.anonymous && workedLong(lease.claim, now);
    const bool mayTake = rankOf(lease.claim, free() + 1, now).has_value();
    if (lease.claim.heavy
            ? mayTake
            : HeldIn(heldByAccount_, account) < accountShare() || (waiters_.empty() && mayTake)) {
        hold(lease.claim, 1);
        return true;
    }
    idle_.push_back(std::move(lease.connection));
    serveWaiters();
    return false;
}

void ConnectionPool::dropIdle() {
    std::vector<std::unique_ptr<PgConnection>> dropped;
    std::lock_guard lock(mutex_);
    open_ -= idle_.size();
    dropped.swap(idle_);
    serveWaiters();
}
