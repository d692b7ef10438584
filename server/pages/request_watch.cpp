/*
 * Tracks requests in work with two threads sharing the watch's mutex. watch() registers a request
 * and wakes the loop through an eventfd. watchLoop polls each unstopped request's socket for the
 * caller's hang-up and sleeps until the nearest due cancel, at most a second away. Requests found
 * gone or due are stopped, and their attachments are queued for cancelLoop, which sends the
 * cancels. A request attaches its connection while running statements, and detach() waits out any
 * cancel being sent.
 */
#include "pages/request_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

// Takes the watch's lock, so once this returns the loop never reaches this object again.
WatchedRequest::~WatchedRequest() {
    watch_->forget(id_);
}

namespace {

constexpr auto kCancelAgain = std::chrono::seconds(1);

}  // namespace

void WatchedRequest::attach(const PgConnection& db) {
    // A fresh Attachment for each attach: a cancel still queued for an earlier connection finds
    // that attachment's canceller reset, not this one.
    auto attachment = std::make_shared<Attachment>();
    attachment->canceller = db.canceller();
    std::lock_guard lock(mutex_);
    attachment_ = std::move(attachment);
    // Stopped already: whatever it starts there is cancelled at the watch's next turn.
    lastCancel_ = {};
}

void WatchedRequest::detach() {
    std::shared_ptr<Attachment> attachment;
    {
        std::lock_guard lock(mutex_);
        attachment = std::move(attachment_);
    }
    if (!attachment) return;
    // Resetting under the attachment's mutex keeps cancelLoop from starting a new send; the wait
    // covers a send already begun, whose count was raised under the same mutex.
    std::unique_lock lock(attachment->mutex);
    attachment->canceller.reset();
    attachment->settled.wait(lock, [&] { return attachment->sending == 0; });
}

std::shared_ptr<WatchedRequest::Attachment> WatchedRequest::stop(Stop why,
                                                                 std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    Stop none = Stop::None;
    // Keeps the first reason: a request stopped as CallerGone stays so when its time later runs
    // out.
    stop_.compare_exchange_strong(none, why);
    // E.g. cancelled at 10.0 s: a call at 10.6 s gets nothing, one at 11.0 s gets the attachment
    // again.
    if (!attachment_ || now - lastCancel_ < kCancelAgain) return nullptr;
    lastCancel_ = now;
    return attachment_;
}

void WatchedRequest::limitWork(std::chrono::steady_clock::time_point until) {
    {
        std::lock_guard lock(mutex_);
        // The earliest limit wins; a later, longer one never extends it.
        workEnd_ = std::min(workEnd_, until);
    }
    // The watch looks at deadlines it knows: it learns this one now.
    watch_->wake();
}

WatchedRequest::Stop WatchedRequest::whyDue(std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Called only once nextCancel() is due: a deadline not yet reached means workEnd_ was the due
    // time.
    return now >= deadline_ ? Stop::TimeUp : Stop::OverBudget;
}

std::chrono::steady_clock::time_point WatchedRequest::nextCancel() {
    std::lock_guard lock(mutex_);
    if (stop_ == Stop::None) return std::min(deadline_, workEnd_);
    return attachment_ ? lastCancel_ + kCancelAgain : std::chrono::steady_clock::time_point::max();
}

// Non-blocking, so the loop's drain does not block when nothing was written.
RequestWatch::RequestWatch() : wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    watcher_ = std::thread([this] { watchLoop(); });
    canceller_ = std::thread([this] { cancelLoop(); });
}

RequestWatch::~RequestWatch() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so neither loop can miss it between its check and its wait.
        ending_ = true;
    }
    wake();
    cancelsWaiting_.notify_all();
    watcher_.join();
    canceller_.join();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::unique_ptr<WatchedRequest> RequestWatch::watch(int socket, std::chrono::steady_clock::time_point deadline) {
    std::unique_ptr<WatchedRequest> request;
    {
        std::lock_guard lock(mutex_);
        // Ids only grow, so a stored id never names a later request that reuses the same socket
        // number.
        request.reset(new WatchedRequest(this, nextId_++, socket, deadline));
        watched_[request->id_] = request.get();
    }
    wake();
    return request;
}

void RequestWatch::forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    watched_.erase(id);
}

void RequestWatch::wake() {
    const std::uint64_t one = 1;
    // Wakes add to the eventfd's counter; several before the loop reads are drained by one read.
    if (wakeFd_ >= 0) [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void RequestWatch::watchLoop() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    while (!ending_) {
        // What to wait for: the wake-up, every caller still to be heard from, and the nearest deadline.
        std::vector<pollfd> waiting{{wakeFd_, POLLIN, 0}};
        std::vector<std::uint64_t> ids;
        Clock::time_point nearest = Clock::now() + std::chrono::seconds(1);
        for (const auto& [id, request] : watched_) {
            nearest = std::min(nearest, request->nextCancel());
            if (request->stopped() != WatchedRequest::Stop::None || request->socket_ < 0) continue;
            // Only the end of the caller's side: a request is read whole before its work starts.
            waiting.push_back({request->socket_, POLLRDHUP, 0});
            ids.push_back(id);
        }
        // Rounded up so poll does not return just before the due time and spin; a past time waits
        // 0 ms.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count();
        lock.unlock();
        ::poll(waiting.data(), waiting.size(), int(std::max<long long>(wait, 0)));
        // Poll and drain run unlocked, so watch(), forget() and stop() are not held up meanwhile.
        std::uint64_t drained = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &drained, sizeof drained);
        lock.lock();

        const Clock::time_point now = Clock::now();
        std::vector<std::shared_ptr<WatchedRequest::Attachment>> cancels;
        for (size_t i = 0; i < ids.size(); ++i) {
            // Index i + 1 because entry 0 is the eventfd.
            if (!(waiting[i + 1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) continue;
            // Gone meanwhile, and its socket perhaps another request's now.
            const auto found = watched_.find(ids[i]);
            if (found == watched_.end()) continue;
            if (auto cancel = found->second->stop(WatchedRequest::Stop::CallerGone, now))
                cancels.push_back(cancel);
        }
        // Timing is checked for every request, unwatched sockets included; one just stopped here
        // is next due a second later, so it is not cancelled twice in one turn.
        for (const auto& [id, request] : watched_)
            if (now >= request->nextCancel())
                if (auto cancel = request->stop(request->whyDue(now), now)) cancels.push_back(cancel);
        if (!cancels.empty()) {
            cancels_.insert(cancels_.end(), cancels.begin(), cancels.end());
            // One cancelling thread, so one wake-up suffices.
            cancelsWaiting_.notify_one();
        }
    }
}

void RequestWatch::cancelLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cancelsWaiting_.wait(lock, [this] { return ending_ || !cancels_.empty(); });
        // Reached with ending_ set only once the queue is drained, so queued cancels are still
        // sent.
        if (cancels_.empty()) return;
        const std::shared_ptr<WatchedRequest::Attachment> attachment = std::move(cancels_.front());
        cancels_.pop_front();
        // Unlocked while sending, as a cancel opens a database connection.
        lock.unlock();
        std::shared_ptr<PgCancel> canceller;
        {
            std::lock_guard held(attachment->mutex);
            canceller = attachment->canceller;  // none: the request let its connection go meanwhile
            // Counted under the attachment's mutex, so a detach() after this waits for the send.
            if (canceller) ++attachment->sending;
        }
        if (canceller) {
            canceller->cancel();
            std::lock_guard held(attachment->mutex);
            --attachment->sending;
            attachment->settled.notify_all();
        }
        lock.lock();
    }
}
