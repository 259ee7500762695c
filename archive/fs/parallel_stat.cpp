// SPDX-License-Identifier: MIT
#include "vza/archive/fs/parallel_stat.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

namespace vza {

namespace {

// Names taken at a time: few enough to share a folder evenly, enough that
// taking them costs nothing beside the lookups.
constexpr std::size_t Chunk = 16;

// Fills one result from fstatat without following a final symbolic link; on failure only error is
// set, and the other fields are left as they were.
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
    // error is set last on success too, since a reused results vector may still hold a failure
    // from an earlier run.
    result.error = 0;
}

}  // namespace

// Only the five kept fields are filled; every other field of the struct stat is zero.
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

ParallelStat::ParallelStat(unsigned threads) : helpers_(threads) {}

ParallelStat::~ParallelStat() = default;

void ParallelStat::run(int folder, const std::vector<const char*>& names, std::vector<Result>& results)
{
    results.resize(names.size());
    // Reset before any thread takes a chunk, so that each run starts from name 0.
    next_.store(0, std::memory_order_relaxed);
    // When helpers cannot be started, the caller looks up every name alone, with the same results.
    if (names.size() < SplitFrom || !helpers_.start())
        work(folder, names, results);
    else
        helpers_.run([&](unsigned) { work(folder, names, results); });
}

// Takes chunks of names until none is left.
void ParallelStat::work(int folder, const std::vector<const char*>& names, std::vector<Result>& results)
{
    while (true) {
        // Each fetch_add hands out a distinct start: with 40 names, threads get 0, 16 and 32, and
        // the next, at 48, returns.
        const std::size_t first = next_.fetch_add(Chunk, std::memory_order_relaxed);
        if (first >= names.size())
            return;
        // The last chunk may be short: from 32, 32 + 16 is clamped to 40.
        const std::size_t end = std::min(first + Chunk, names.size());
        for (std::size_t i = first; i < end; ++i)
            statName(folder, names[i], results[i]);
    }
}

}  // namespace vza
