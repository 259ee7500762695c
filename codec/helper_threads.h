// SPDX-License-Identifier: MIT
// A few threads that take part in one job at a time beside the caller.
//
// run(job) calls job(0) on the calling thread and job(1) ... job(count() - 1)
// on the helpers, all at once, and returns when every call has returned:
// the job says what each part is (a fixed share of a run, or whatever is
// left to take). The helpers are made by the first start() and wait between
// jobs; handing a job over costs a few microseconds, so callers keep short
// jobs to themselves. One object serves one thread at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vza {

class HelperThreads {
public:
    // threads: how many run a job, the caller's included.
    explicit HelperThreads(unsigned threads);
    ~HelperThreads();  // waits for the helpers to end
    HelperThreads(const HelperThreads&) = delete;
    HelperThreads& operator=(const HelperThreads&) = delete;

    // Makes the helpers, once: false when there are none (one thread was
    // asked for, or none could be made; fewer than asked run then).
    bool start();
    // How many take part in a job, the caller's included: 1 until start().
    unsigned count() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    void run(const std::function<void(unsigned part)>& job);

private:
    void help(unsigned part);

    unsigned threads_;
    std::vector<std::thread> helpers_;
    bool started_ = false;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    // The job being run: generation_ counts jobs, left_ the helpers' parts
    // not yet done.
    const std::function<void(unsigned)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    unsigned left_ = 0;
    bool stop_ = false;
};

}  // namespace vza
