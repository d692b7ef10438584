#include "pages/bodies_in_flight.h"

#include <algorithm>
#include <utility>

#include "pages/connection_pool.h"

BodiesInFlight::Room::Room(Room&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      address_(std::move(other.address_)),
      anonymous_(other.anonymous_),
      bytes_(other.bytes_),
      granted_(std::exchange(other.granted_, false)) {}

BodiesInFlight::Room::~Room() {
    if (owner_ && granted_) owner_->give(*this);
}

bool BodiesInFlight::fits(const QString& address, bool anonymous, qint64 bytes) const {
    const auto mine = heldBy_.find(address);
    const qint64 byAddress = mine == heldBy_.end() ? 0 : mine->second;
    // Whatever its size, a body fits once nothing else of its kind is held: the largest one the door lets
    // through is always read.
    if (held_ > 0 && held_ + bytes > most_) return false;
    if (anonymous && heldAnonymous_ > 0 && heldAnonymous_ + bytes > most_ / 2) return false;
    return byAddress == 0 || byAddress + bytes <= most_ / 4;
}

BodiesInFlight::Room BodiesInFlight::take(const QString& address, bool anonymous, qint64 bytes,
                                          std::chrono::steady_clock::time_point deadline) {
    Room room;
    // However large it says it is, a body holds no more than all of the room (nor overflows the sums).
    bytes = std::min(bytes, most_);
    if (bytes <= kSmall) {
        room.granted_ = true;
        return room;
    }
    room.owner_ = this;
    room.address_ = ConnectionPool::CallerOf(address);
    room.anonymous_ = anonymous;
    room.bytes_ = bytes;
    std::unique_lock lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [&] { return fits(room.address_, anonymous, bytes); }))
        return room;
    held_ += bytes;
    if (anonymous) heldAnonymous_ += bytes;
    heldBy_[room.address_] += bytes;
    room.granted_ = true;
    return room;
}

void BodiesInFlight::give(const Room& room) {
    {
        std::lock_guard lock(mutex_);
        held_ -= room.bytes_;
        if (room.anonymous_) heldAnonymous_ -= room.bytes_;
        if ((heldBy_[room.address_] -= room.bytes_) <= 0) heldBy_.erase(room.address_);
    }
    freed_.notify_all();
}
