// SPDX-License-Identifier: MIT
// BatchedCalls: each request gets what its plain call would have given, in
// a run longer than a ring holds, with rings and without.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/testkit.h"
#include "vza/archive/fs/batched_calls.h"

namespace vza {
namespace {

using test::Bytes;
using test::TempDir;
using test::writeBytes;

// Runs each test with rings where the kernel gives them, then with plain
// calls only.
class BatchedCallsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { BatchedCalls::allowRings(GetParam()); }
    void TearDown() override { BatchedCalls::allowRings(true); }
};

INSTANTIATE_TEST_SUITE_P(Rings, BatchedCallsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithRings" : "PlainCalls"; });

constexpr int FileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Far more than a ring takes at once, with failures among them: every
// result is the request's own, in place.
TEST_P(BatchedCallsTest, ALongRunGivesEachRequestItsOwnResult)
{
    if (!GetParam()) {
        EXPECT_FALSE(BatchedCalls::ringInUse());
    }
    TempDir dir;
    constexpr std::size_t Count = 700;
    for (std::size_t i = 0; i < Count; ++i) {
        if (i % 7 == 3)
            continue;  // missing
        if (i % 7 == 5) {
            ASSERT_EQ(symlink("f0", (dir / ("f" + std::to_string(i))).c_str()), 0);
            continue;
        }
        writeBytes(dir / ("f" + std::to_string(i)), Bytes(i, static_cast<std::uint8_t>(i)));
    }
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < Count; ++i)
        names.push_back("f" + std::to_string(i));
    std::vector<BatchedCalls::Open> opens;
    for (const std::string& name : names)
        opens.push_back({folder, name.c_str(), FileFlags, 0});
    BatchedCalls::openAt(opens.data(), opens.size());

    std::vector<Bytes> buffers(Count);
    std::vector<BatchedCalls::Read> reads;
    std::vector<int> fds;
    for (std::size_t i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        if (i % 7 == 3) {
            EXPECT_EQ(opens[i].result, -ENOENT);
        } else if (i % 7 == 5) {
            EXPECT_EQ(opens[i].result, -ELOOP);  // a link is never followed
        } else {
            ASSERT_GE(opens[i].result, 0);
            fds.push_back(opens[i].result);
            // One byte more than the file holds, as a caller checking its end asks.
            buffers[i].resize(i + 1);
            reads.push_back({opens[i].result, buffers[i].data(), i + 1, -1});
        }
    }
    BatchedCalls::readFromStart(reads.data(), reads.size());
    for (const BatchedCalls::Read& read : reads) {
        const auto i = static_cast<std::size_t>(read.length - 1);
        SCOPED_TRACE(i);
        EXPECT_EQ(read.result, static_cast<std::int64_t>(i));
        EXPECT_EQ(Bytes(buffers[i].begin(), buffers[i].begin() + static_cast<std::ptrdiff_t>(i)),
                  Bytes(i, static_cast<std::uint8_t>(i)));
    }
    BatchedCalls::close(fds.data(), fds.size());
    for (const int fd : fds)
        EXPECT_EQ(fcntl(fd, F_GETFD), -1) << fd;  // every one closed
    close(folder);
}

// Reads fail as read() does, each in its place: a folder, a descriptor
// that is not open; and a read starts at the file's start whatever its
// position.
TEST_P(BatchedCallsTest, ReadsFailInPlaceAndStartAtTheStart)
{
    TempDir dir;
    writeBytes(dir / "file", test::bytesOf("0123456789"));
    const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_GE(file, 0);
    ASSERT_EQ(lseek(file, 4, SEEK_SET), 4);
    std::uint8_t a[16], b[16], c[16];
    std::vector<BatchedCalls::Read> reads = {{folder, a, sizeof a, 0}, {file, b, sizeof b, 0}, {-1, c, sizeof c, 0}};
    BatchedCalls::readFromStart(reads.data(), reads.size());
    EXPECT_EQ(reads[0].result, -EISDIR);
    EXPECT_EQ(reads[1].result, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 10), "0123456789");
    EXPECT_EQ(reads[2].result, -EBADF);
    close(file);
    close(folder);
}

}  // namespace
}  // namespace vza
