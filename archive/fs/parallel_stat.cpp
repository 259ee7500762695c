// SPDX-License-Identifier: MIT
#include "vza/archive/fs/parallel_stat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace vza {

namespace {

// Names taken at a time: few enough to share a folder evenly, enough that
// taking them costs nothing beside the lookups.
constexpr std::size_t Chunk = 16;

void statName(int folder, const char* name, ParallelStat::Result& result)
{
    struct stat status {};
    if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error = errno;
        return;
    }
    result.device = static_cast<std::uint64_t>(status.st_dev);
    result.inode = static_cast<std::uint64_t>(status.st_ino);
    result.size = static_cast<std::uint64_t>(status.st_size);
    result.mode = static_cast<std::uint32_t>(status.st_mode);
    result.owner = static_cast<std::uint32_t>(status.st_uid);
    result.error = 0;
}

}  // namespace

struct stat ParallelStat::Result::status() const
{
    struct stat status {};
    status.st_dev = static_cast<dev_t>(device);
    status.st_ino = static_cast<ino_t>(inode);
    status.st_size = static_cast<off_t>(size);
    status.st_mode = static_cast<mode_t>(mode);
    status.st_uid = static_cast<uid_t>(owner);
    return status;
}

ParallelStat::ParallelStat(unsigned threads) : threads_(std::max(threads, 1u)) {}

ParallelStat::~ParallelStat()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    start_.notify_all();
    for (std::thread& helper : helpers_)
        helper.join();
}

void ParallelStat::run(int folder, const std::vector<const char*>& names, std::vector<Result>& results)
{
    results.resize(names.size());
    if (names.size() >= SplitFrom && threads_ > 1 && !helpersTried_) {
        helpersTried_ = true;
        for (unsigned i = 1; i < threads_; ++i) {
            try {
                helpers_.emplace_back([this] { help(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    if (names.size() < SplitFrom || helpers_.empty()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            statName(folder, names[i], results[i]);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folder_ = folder;
        names_ = names.data();
        results_ = results.data();
        count_ = names.size();
        next_.store(0, std::memory_order_relaxed);
        busy_ = static_cast<unsigned>(helpers_.size());
        ++generation_;
    }
    start_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
}

// Takes chunks of the names being shared out until none is left.
void ParallelStat::work()
{
    while (true) {
        const std::size_t first = next_.fetch_add(Chunk, std::memory_order_relaxed);
        if (first >= count_)
            return;
        const std::size_t end = std::min(first + Chunk, count_);
        for (std::size_t i = first; i < end; ++i)
            statName(folder_, names_[i], results_[i]);
    }
}

void ParallelStat::help()
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        start_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_)
            return;
        seen = generation_;
        lock.unlock();
        work();
        lock.lock();
        if (--busy_ == 0)
            done_.notify_one();
    }
}

}  // namespace vza
