// SPDX-License-Identifier: MIT
#include "vza/archive/fs/batched_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#ifdef VZA_HAVE_URING
#include <liburing.h>
#endif

namespace vza {

namespace {

std::atomic<bool> ringsAllowed{true};

#ifdef VZA_HAVE_URING

// The calling thread's ring: made with its first run, given up for good
// when the kernel refuses it.
class Ring {
public:
    // Entries in the submission queue: a longer run goes in turns.
    static constexpr unsigned Depth = 256;

    ~Ring()
    {
        if (state_ == State::Ready)
            io_uring_queue_exit(&ring_);
    }

    static Ring* ofThisThread()
    {
        if (!ringsAllowed.load(std::memory_order_relaxed))
            return nullptr;
        thread_local Ring ring;
        if (ring.state_ == State::Unmade)
            ring.state_ = io_uring_queue_init(Depth, &ring.ring_, 0) == 0 ? State::Ready : State::Refused;
        return ring.state_ == State::Ready ? &ring : nullptr;
    }

    // Prepares requests [0, count) with prepare(sqe, i) in turns of Depth,
    // submits each turn and hands every completion to done(i, res). Returns
    // how many requests, from the first, the kernel took: count, or fewer
    // when the ring failed mid-way and was given up. Those it did not take
    // are left for the caller (done is not called for them).
    template <typename Prepare, typename Done>
    std::size_t run(std::size_t count, Prepare prepare, Done done)
    {
        for (std::size_t start = 0; start < count; start += Depth) {
            const std::size_t turn = std::min<std::size_t>(Depth, count - start);
            for (std::size_t i = 0; i < turn; ++i) {
                io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
                prepare(sqe, start + i);
                io_uring_sqe_set_data64(sqe, start + i);
            }
            int submitted;
            do {
                submitted = io_uring_submit_and_wait(&ring_, static_cast<unsigned>(turn));
            } while (submitted == -EINTR);
            // The kernel takes a turn's entries in order and, when it stops
            // short (out of memory, say), waits for none. What it took is
            // reaped all the same, so that nothing of it is done twice or
            // left open, nor lands in a buffer after the caller has moved
            // on; then the ring is not trusted any further.
            const std::size_t taken = submitted > 0 ? std::min<std::size_t>(submitted, turn) : 0;
            for (std::size_t reaped = 0; reaped < taken;) {
                io_uring_cqe* cqe = nullptr;
                const int waited = io_uring_wait_cqe(&ring_, &cqe);
                if (waited == -EINTR)
                    continue;
                if (waited < 0) {
                    // Taken, but whether done is not known: a close is
                    // not made again; an open or a read is, plainly.
                    giveUp();
                    return start + taken;
                }
                done(static_cast<std::size_t>(io_uring_cqe_get_data64(cqe)), cqe->res);
                io_uring_cqe_seen(&ring_, cqe);
                ++reaped;
            }
            if (taken != turn) {
                giveUp();
                return start + taken;
            }
        }
        return count;
    }

private:
    enum class State { Unmade, Ready, Refused };

    void giveUp()
    {
        io_uring_queue_exit(&ring_);
        state_ = State::Refused;
    }

    io_uring ring_{};
    State state_ = State::Unmade;
};

#endif

}  // namespace

void BatchedCalls::openAt(Open* requests, std::size_t count)
{
#ifdef VZA_HAVE_URING
    // Marked so that what a failing ring leaves undone is opened below.
    for (std::size_t i = 0; i < count; ++i)
        requests[i].result = -EINPROGRESS;
    if (Ring* ring = Ring::ofThisThread()) {
        ring->run(
            count,
            [requests](io_uring_sqe* sqe, std::size_t i) {
                io_uring_prep_openat(sqe, requests[i].folder, requests[i].name, requests[i].flags, 0);
            },
            [requests](std::size_t i, int res) { requests[i].result = res; });
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
#ifdef VZA_HAVE_URING
        if (requests[i].result != -EINPROGRESS)
            continue;
#endif
        const int fd = ::openat(requests[i].folder, requests[i].name, requests[i].flags);
        requests[i].result = fd >= 0 ? fd : -errno;
    }
}

void BatchedCalls::readFromStart(Read* requests, std::size_t count)
{
#ifdef VZA_HAVE_URING
    constexpr std::int64_t Undone = INT64_MIN;
    for (std::size_t i = 0; i < count; ++i)
        requests[i].result = Undone;
    if (Ring* ring = Ring::ofThisThread()) {
        ring->run(
            count,
            [requests](io_uring_sqe* sqe, std::size_t i) {
                // The ring reads at most 2 GiB less a page at once, as read() does.
                const auto length = static_cast<unsigned>(std::min<std::size_t>(requests[i].length, 0x7ffff000));
                io_uring_prep_read(sqe, requests[i].fd, requests[i].into, length, 0);
            },
            [requests](std::size_t i, int res) { requests[i].result = res; });
    }
#endif
    for (std::size_t i = 0; i < count; ++i) {
#ifdef VZA_HAVE_URING
        if (requests[i].result != Undone)
            continue;
#endif
        ssize_t n;
        do {
            n = ::pread(requests[i].fd, requests[i].into, requests[i].length, 0);
        } while (n < 0 && errno == EINTR);
        requests[i].result = n >= 0 ? n : -errno;
    }
}

void BatchedCalls::close(const int* fds, std::size_t count)
{
#ifdef VZA_HAVE_URING
    if (Ring* ring = Ring::ofThisThread()) {
        // A descriptor the kernel took is not closed again, whatever came
        // of it: it may be another thread's by now.
        const std::size_t taken = ring->run(
            count, [fds](io_uring_sqe* sqe, std::size_t i) { io_uring_prep_close(sqe, fds[i]); },
            [](std::size_t, int) {});
        for (std::size_t i = taken; i < count; ++i)
            ::close(fds[i]);
        return;
    }
#endif
    for (std::size_t i = 0; i < count; ++i)
        ::close(fds[i]);
}

bool BatchedCalls::built()
{
#ifdef VZA_HAVE_URING
    return true;
#else
    return false;
#endif
}

bool BatchedCalls::ringInUse()
{
#ifdef VZA_HAVE_URING
    return Ring::ofThisThread() != nullptr;
#else
    return false;
#endif
}

void BatchedCalls::allowRings(bool allowed)
{
    ringsAllowed.store(allowed, std::memory_order_relaxed);
}

}  // namespace vza
