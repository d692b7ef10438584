// What the bodies in work may hold together: the callers without a credential half, an address (an IPv6
// caller by its /64) a quarter, small bodies uncounted, and a body that waits is read once room is given
// back.

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <list>

#include "pages/bodies_in_flight.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr qint64 kMb = 1024 * 1024;

}  // namespace

TEST(BodiesInFlightTest, BodiesHoldTheirSharesAndAWaiterIsReadOnceRoomComesBack) {
    BodiesInFlight bodies(96 * kMb);
    const struct {
        const char* address;
        bool anonymous;
        qint64 bytes;
        bool granted;
    } steps[] = {
        {"a", true, BodiesInFlight::kSmall, true},  // not counted
        {"a", true, 24 * kMb, true},
        {"a", true, 24 * kMb, false},  // the address's quarter
        {"b", true, 20 * kMb, true},
        {"c", true, 8 * kMb, false},  // the half of the callers without a credential
        {"2001:db8::1", false, 16 * kMb, true},
        {"2001:db8::2", false, 16 * kMb, false},  // the same /64
        {"d", false, 24 * kMb, true},
        {"e", false, 16 * kMb, false},                            // all of it
        {"f", false, std::numeric_limits<qint64>::max(), false},  // no sum overflows past the bound
        {"e", false, BodiesInFlight::kSmall, true},
    };
    std::list<BodiesInFlight::Room> held;
    for (const auto& step : steps) {
        held.push_back(bodies.take(QString::fromLatin1(step.address), step.anonymous, step.bytes,
                                   Clock::now() + std::chrono::milliseconds(50)));
        EXPECT_EQ(held.back().granted(), step.granted) << step.address << " after " << held.size() - 1;
    }
    auto waiting = std::async(std::launch::async, [&] {
        return bodies.take(QStringLiteral("e"), false, 16 * kMb, Clock::now() + std::chrono::seconds(10))
            .granted();
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    held.erase(std::next(held.begin(), 1));  // a's body is answered
    EXPECT_TRUE(waiting.get());
}
