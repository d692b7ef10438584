// The pool's queue on real connections: the shares of one address, of one account from many addresses and
// of the callers without a credential when others wait, the connections kept free for newcomers, whom a
// freed connection goes to, waiting instead of refusing, a waiter whose request stopped, a caller learned
// to be an account beyond its share, and idle connections dropped after a loss.

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <future>

#include "pages/connection_pool.h"
#include "support/pg_test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Lease = ConnectionPool::Lease;

class ConnectionPoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PgTestServerExpected()) GTEST_SKIP() << "no PostgreSQL test cluster (PGHOST unset)";
    }
    // A connection for the caller, waiting up to ms for it.
    static Lease take(ConnectionPool& pool, const char* address, bool anonymous, int ms = 200,
                      const std::function<bool()>& stopped = nullptr) {
        QString error;
        return pool.take({QLatin1String(address), anonymous}, Clock::now() + std::chrono::milliseconds(ms),
                         stopped, &error);
    }
    static Lease takeLogOn(ConnectionPool& pool, const char* address) {
        QString error;
        return pool.take({QLatin1String(address), true, true}, Clock::now() + std::chrono::milliseconds(200),
                         nullptr, &error);
    }
    // The same on a thread of its own.
    static std::future<Lease> waitFor(ConnectionPool& pool, const char* address, bool anonymous) {
        auto waiting = std::async(std::launch::async, [&pool, address, anonymous] {
            return take(pool, address, anonymous, 10000);
        });
        QThread::msleep(100);  // in the queue, in this order
        return waiting;
    }
    static bool served(std::future<Lease>& waiting) {
        return waiting.wait_for(std::chrono::milliseconds(150)) == std::future_status::ready;
    }
    // A caller asking in turn, and whether it is to get a connection at once.
    struct Step {
        const char* address;
        bool anonymous, logOn;
        qint32 account;
        bool granted;
        bool lasting = false;
    };
    static void run(ConnectionPool& pool, const Step* begin, const Step* end, std::vector<Lease>& held) {
        for (const Step* step = begin; step != end; ++step) {
            QString error;
            Lease lease = pool.take(
                {QLatin1String(step->address), step->anonymous, step->logOn, step->account, step->lasting},
                Clock::now() + std::chrono::milliseconds(200), nullptr, &error);
            EXPECT_EQ(lease.connection != nullptr, step->granted)
                << step->address << " after " << held.size();
            if (lease.connection) held.push_back(std::move(lease));
        }
    }
};

}  // namespace

// Eight connections: an address's share is two, that of all callers without a credential four, and one
// stays for newcomers.
TEST_F(ConnectionPoolTest, OneAddressTakesWhatNobodyElseAsksForButTheLastConnection) {
    ConnectionPool pool(PgSuperuserParams(), 8);
    ASSERT_EQ(pool.addressShare(), 2u);
    ASSERT_EQ(pool.anonymousShare(), 4u);
    ASSERT_EQ(pool.reserve(), 1u);
    struct Step {
        const char* address;
        bool anonymous;
        bool granted;
    };
    const Step steps[] = {
        {"a", false, true},  {"a", false, true},                                           // its share
        {"a", false, true},  {"a", false, true},  {"a", false, true}, {"a", false, true},  // nobody else asks
        {"a", false, true},  {"a", false, false},  // the last one stays
        {"b", false, true},                        // for the next who comes
        {"c", false, false},                       // all taken
    };
    std::vector<Lease> held;
    for (const Step& step : steps) {
        Lease lease = take(pool, step.address, step.anonymous);
        EXPECT_EQ(lease.connection != nullptr, step.granted) << step.address << " after " << held.size();
        if (lease.connection) held.push_back(std::move(lease));
    }
}

TEST_F(ConnectionPoolTest, CallersWithoutACredentialHoldHalfAtMostItsLastForALogOn) {
    ConnectionPool pool(PgSuperuserParams(), 8);
    std::vector<Lease> held;
    for (const char* address : {"a1", "a2", "a3"}) {
        held.push_back(take(pool, address, true));
        ASSERT_TRUE(held.back().connection) << address;
    }
    EXPECT_FALSE(take(pool, "a4", true).connection);
    held.push_back(takeLogOn(pool, "a4"));
    ASSERT_TRUE(held.back().connection);
    // Half are theirs already, though nobody else asks: the others are for callers with a credential.
    EXPECT_FALSE(takeLogOn(pool, "a5").connection);
    for (const char* address : {"b", "c", "d", "e"})
        EXPECT_TRUE(take(pool, address, false).connection) << address;
    // One of theirs comes free: a log-on gets it, a reading does not.
    pool.give(std::move(held.front()));
    EXPECT_FALSE(take(pool, "a6", true).connection);
    EXPECT_TRUE(takeLogOn(pool, "a5").connection);
}

// Four addresses each within its share would hold all eight: the last stays for an address holding none.
TEST_F(ConnectionPoolTest, TheLastConnectionGoesToAnAddressThatHoldsNone) {
    ConnectionPool pool(PgSuperuserParams(), 8);
    std::vector<Lease> held;
    for (const char* address : {"a", "a", "b", "b", "c", "c", "d"}) {
        held.push_back(take(pool, address, false));
        ASSERT_TRUE(held.back().connection) << address;
    }
    EXPECT_FALSE(take(pool, "d", false).connection);
    EXPECT_TRUE(take(pool, "e", false).connection);
}

// A connection that comes free goes to the waiter within its shares, though another came first; one
// beyond its shares waits until more than the last connection is free.
TEST_F(ConnectionPoolTest, AFreedConnectionGoesToWhoHoldsLeast) {
    ConnectionPool pool(PgSuperuserParams(), 8);
    std::vector<Lease> greedy;
    for (int i = 0; i < 7; ++i) greedy.push_back(take(pool, "a", false));
    Lease other = take(pool, "b", false);
    ASSERT_TRUE(other.connection);
    std::future<Lease> more = waitFor(pool, "a", false);
    std::future<Lease> newcomer = waitFor(pool, "c", false);

    pool.give(std::move(greedy.back()));
    greedy.pop_back();
    EXPECT_TRUE(served(newcomer));
    EXPECT_FALSE(served(more));
    pool.give(std::move(greedy.back()));
    greedy.pop_back();
    EXPECT_FALSE(served(more));
    pool.give(std::move(greedy.back()));
    greedy.pop_back();
    ASSERT_TRUE(served(more));
    EXPECT_TRUE(more.get().connection);
    EXPECT_TRUE(newcomer.get().connection);
}

TEST_F(ConnectionPoolTest, AWaiterIsServedWhenAConnectionComesFreeOrLeavesWhenStopped) {
    ConnectionPool pool(PgSuperuserParams(), 1);
    Lease only = take(pool, "a", false);
    ASSERT_TRUE(only.connection);
    std::future<Lease> waiting = waitFor(pool, "b", false);
    EXPECT_FALSE(served(waiting));
    pool.give(std::move(only));
    ASSERT_TRUE(served(waiting));
    Lease handed = waiting.get();
    EXPECT_TRUE(handed.connection);
    EXPECT_TRUE(handed.reused);

    // Its caller gone, a waiter leaves long before its time is up.
    std::atomic<bool> gone{false};
    auto leaving = std::async(std::launch::async,
                              [&] { return take(pool, "c", false, 20000, [&gone] { return gone.load(); }); });
    QThread::msleep(100);
    QElapsedTimer clock;
    clock.start();
    gone = true;
    EXPECT_FALSE(leaving.get().connection);
    EXPECT_LT(clock.elapsed(), 5000);
}

// Sixteen connections: an address's and an account's share is four (beyond it only for short work), that
// of all callers without a credential eight (the last two for log-ons), of one address of them one, and
// two stay for newcomers.
TEST_F(ConnectionPoolTest, AnAccountFromManyAddressesAndAFewAddressesWithoutOneEachTakeTheirShare) {
    // One account from addresses of its own: its share; what nobody else asks for, but not for long work;
    // not the last two, whatever its address, which go to another account (once) and to a caller without
    // a credential.
    const Step account[] = {
        {"a1", false, false, 7, true},   {"a2", false, false, 7, true},        {"a3", false, false, 7, true},
        {"a4", false, false, 7, true},   {"a5", false, false, 7, false, true}, {"a5", false, false, 7, true},
        {"a6", false, false, 7, true},   {"a7", false, false, 7, true},        {"a8", false, false, 7, true},
        {"a9", false, false, 7, true},   {"a10", false, false, 7, true},       {"a11", false, false, 7, true},
        {"a12", false, false, 7, true},  {"a13", false, false, 7, true},       {"a14", false, false, 7, true},
        {"a15", false, false, 7, false}, {"b1", false, false, 8, true},        {"b2", false, false, 8, false},
        {"c1", true, false, 0, true},
    };
    const Step anonymous[] = {
        {"d1", true, false, 0, true},  {"d2", true, false, 0, true},
        {"d3", true, false, 0, true},  {"d4", true, false, 0, true},
        {"d1", true, false, 0, false},  // beyond its address's one: two stay for others
        {"e1", true, false, 0, true},  {"e2", true, false, 0, true},
        {"e3", true, false, 0, false},                               // the readings' six
        {"e3", true, true, 0, true},   {"e4", true, true, 0, true},  // the log-ons' last two
        {"e5", true, true, 0, false},
    };
    ConnectionPool accounts(PgSuperuserParams(), 16);
    ASSERT_EQ(accounts.accountShare(), 4u);
    ASSERT_EQ(accounts.anonymousAddressShare(), 1u);
    std::vector<Lease> held;
    run(accounts, std::begin(account), std::end(account), held);
    ConnectionPool addresses(PgSuperuserParams(), 16);
    std::vector<Lease> heldToo;
    run(addresses, std::begin(anonymous), std::end(anonymous), heldToo);
}

// A caller counted by its address until the service learned its account: beyond the account's share
// the connection goes to whoever waits, or back to the newcomers' reserve; within it the caller keeps it.
TEST_F(ConnectionPoolTest, ACallerLearnedToBeAnAccountBeyondItsShareGivesItsConnectionToWhoWaits) {
    ConnectionPool pool(PgSuperuserParams(), 8);
    std::vector<Lease> held;
    for (const char* address : {"a1", "a2"}) {
        QString error;
        held.push_back(pool.take({QLatin1String(address), false, false, 7},
                                 Clock::now() + std::chrono::seconds(1), nullptr, &error));
    }
    Lease within = take(pool, "a3", false);
    Lease beyond = take(pool, "a4", false);
    for (const char* address : {"c1", "c2", "c3", "c4"}) held.push_back(take(pool, address, false));
    ASSERT_TRUE(within.connection && beyond.connection && held.back().connection);
    EXPECT_TRUE(pool.settle(within, 9));
    std::future<Lease> waiting = waitFor(pool, "b", false);
    EXPECT_FALSE(served(waiting));
    EXPECT_FALSE(pool.settle(beyond, 7));
    EXPECT_FALSE(beyond.connection);
    ASSERT_TRUE(served(waiting));
    EXPECT_TRUE(waiting.get().connection);
    // Nobody waits: beyond its share it keeps the connection only while another stays for newcomers.
    for (const bool keeps : {false, true}) {
        pool.give(std::move(held.back()));
        held.pop_back();
        Lease late = take(pool, keeps ? "a6" : "a5", false);
        ASSERT_TRUE(late.connection);
        EXPECT_EQ(pool.settle(late, 7), keeps);
        if (keeps) held.push_back(std::move(late));
    }
}

TEST_F(ConnectionPoolTest, AfterALossNoIdleConnectionIsLentAgain) {
    ConnectionPool pool(PgSuperuserParams(), 4);
    std::vector<Lease> held;
    for (int i = 0; i < 3; ++i) held.push_back(take(pool, "a", false));
    for (Lease& lease : held) pool.give(std::move(lease));
    EXPECT_TRUE(take(pool, "a", false).reused);
    pool.dropIdle();
    const Lease fresh = take(pool, "a", false);
    ASSERT_TRUE(fresh.connection);
    EXPECT_FALSE(fresh.reused);
}

// Sixteen connections: lasting work, whoever asks it (an account whose calls worked long lately, whatever
// the call), holds half and the rest stays for short calls; an address without a credential holds one however
// free the pool is (an IPv6 caller by its /64), and an address whose readings worked long lately leaves the
// last two of the readings' six to the others.
TEST_F(ConnectionPoolTest, LastingWorkHoldsHalfAndAHeavyAddressWithoutACredentialLeavesTheLastReadings) {
    const Step lasting[] = {
        {"a1", false, false, 1, true, true},  {"a1", false, false, 1, true, true},
        {"a2", false, false, 2, true, true},  {"a2", false, false, 2, true, true},
        {"a3", false, false, 3, true, true},  {"a3", false, false, 3, true, true},
        {"a4", false, false, 4, true, true},  {"a4", false, false, 4, true, true},
        {"a5", false, false, 5, false, true},  // half held by lasting work
        {"a5", false, false, 5, true},         // a short call of the same account
        {"k1", false, false, 6, false},        // of an account whose short calls worked long lately
        {"b1", false, false, 9, true},
    };
    // h3 and h4, heavy, hold one each.
    const Step anonymous[] = {
        {"2001:db8::1", true, false, 0, true},
        {"2001:db8::2", true, false, 0, false},  // the same /64, with three free for readings
        {"h1", true, false, 0, true},
        {"h2", true, false, 0, false},  // heavy, with four held
        {"2001:db8:0:1::1", true, false, 0, true},
        {"l1", true, false, 0, true},
        {"l2", true, false, 0, false},  // the readings' six
        {"o1", true, true, 0, true},
        {"o2", true, true, 0, true},
    };
    ConnectionPool pool(PgSuperuserParams(), 16);
    QString error;
    Lease worked = pool.take({QStringLiteral("k1"), false, false, 6}, Clock::now() + std::chrono::seconds(1),
                             nullptr, &error);
    ConnectionPool readings(PgSuperuserParams(), 16);
    std::vector<Lease> working;
    for (const char* address : {"h1", "h2", "h3", "h4"}) working.push_back(take(readings, address, true));
    QThread::msleep(ConnectionPool::kHeavyAfter.count() + 100);
    pool.give(std::move(worked));
    for (Lease& lease : working) readings.give(std::move(lease));
    working.clear();
    std::vector<Lease> held;
    run(pool, std::begin(lasting), std::end(lasting), held);
    for (const char* address : {"h3", "h4"}) working.push_back(take(readings, address, true));
    run(readings, std::begin(anonymous), std::end(anonymous), working);
    EXPECT_EQ(ConnectionPool::CallerOf(QStringLiteral("2001:db8:1:2:3:4:5:6")),
              QStringLiteral("2001:db8:1:2::/64"));
    EXPECT_EQ(ConnectionPool::CallerOf(QStringLiteral("127.0.0.1")), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ConnectionPool::CallerOf(QStringLiteral("::ffff:1.2.3.4")), QStringLiteral("1.2.3.4"));
}
