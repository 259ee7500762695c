// SPDX-License-Identifier: MIT
#include "vza/codec/helper_threads.h"

#include <algorithm>
#include <system_error>

namespace vza {

// A request for 0 threads is taken as 1: the caller alone, with no helpers.
HelperThreads::HelperThreads(unsigned threads) : threads_(std::max(threads, 1u)) {}

HelperThreads::~HelperThreads()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so a helper between checking its wait condition and sleeping cannot
        // miss it.
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

bool HelperThreads::start()
{
    if (!started_) {
        started_ = true;
        // Part 0 is the caller's. If a thread cannot be made, those made so far stay, numbered 1
        // up, and count() is smaller.
        for (unsigned part = 1; part < threads_; ++part) {
            try {
                helpers_.emplace_back([this, part] { help(part); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    return !helpers_.empty();
}

void HelperThreads::run(const std::function<void(unsigned part)>& job)
{
    if (helpers_.empty()) {
        job(0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        left_ = static_cast<unsigned>(helpers_.size());
        // Each helper runs a job once, when generation_ differs from the one it last saw.
        ++generation_;
    }
    start_.notify_all();
    job(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
}

void HelperThreads::help(unsigned part)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        start_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        // job_ points at run's argument, alive until left_ reaches 0.
        const std::function<void(unsigned)>& job = *job_;
        lock.unlock();
        job(part);
        lock.lock();
        if (--left_ == 0)
            done_.notify_one();
    }
}

}  // namespace vza
