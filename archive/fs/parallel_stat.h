// SPDX-License-Identifier: MIT
// The status of many names in one folder, taken on several threads at once.
//
// A walk of a large tree spends most of its time in the kernel looking up
// each name of a folder (fstatat). The lookups are independent, so the
// names of a large folder are shared out among the calling thread and
// helper threads, in small chunks taken in turn; the call returns when all
// are done. Fewer than SplitFrom names are looked up by the caller alone:
// handing work over costs a few microseconds. One object serves one thread
// at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/stat.h>
#include <vector>

#include "vza/codec/helper_threads.h"

namespace vza {

class ParallelStat {
public:
    static constexpr std::size_t SplitFrom = 64;

    // What a walk keeps of a name's status (a quarter of a struct stat).
    struct Result {
        std::uint64_t device;
        std::uint64_t inode;
        std::uint64_t size;
        std::uint32_t mode;
        std::uint32_t owner;
        int error;  // 0, or the errno of a failed fstatat (the rest is then unset)

        // The status as fstatat gave it, in these fields only.
        struct stat status() const;
    };

    // threads: how many look up at once, the caller's included (1: the
    // caller alone). Helpers are started with the first call with enough
    // names to share.
    explicit ParallelStat(unsigned threads);
    ~ParallelStat();
    ParallelStat(const ParallelStat&) = delete;
    ParallelStat& operator=(const ParallelStat&) = delete;

    // results[i] = fstatat(folder, names[i], AT_SYMLINK_NOFOLLOW) for every
    // name (one component each); results is resized to fit.
    void run(int folder, const std::vector<const char*>& names, std::vector<Result>& results);

private:
    void work(int folder, const std::vector<const char*>& names, std::vector<Result>& results);

    HelperThreads helpers_;
    std::atomic<std::size_t> next_{0};  // the first name nobody has taken yet
};

}  // namespace vza
