// SPDX-License-Identifier: MIT
// Runs of the same small system call made as one, through io_uring where the
// kernel allows it, one after the other otherwise.
//
// Writing an archive of many small files costs an openat, a read and a close
// per file, each a trip into the kernel that costs more than the work it
// asks for (about a microsecond under a hypervisor). Handed over in runs,
// the trips are shared: a run of a few hundred is one.
//
// Each call waits until every request of the run is done, and each request
// gets the result its plain call would have given, so a caller reads the
// same either way. A thread that cannot have a ring (the kernel has none,
// or it is refused, as seccomp filters of containers often do) makes the
// plain calls. Each thread keeps its own ring, made with its first run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vza {

class BatchedCalls {
public:
    // openat(folder, name, flags): result is the descriptor or -errno.
    struct Open {
        int folder;
        const char* name;
        int flags;
        int result;
    };
    static void openAt(Open* requests, std::size_t count);

    // One pread(fd, into, length, 0): result is the bytes read or -errno
    // (a read that stops short is not continued: the caller does that).
    struct Read {
        int fd;
        std::uint8_t* into;
        std::size_t length;
        std::int64_t result;
    };
    static void readFromStart(Read* requests, std::size_t count);

    // close() of each descriptor; their results are not kept (the
    // descriptors were only read from).
    static void close(const int* fds, std::size_t count);

    // Whether this build can use io_uring at all, and whether the calling
    // thread has a ring (making it if it has none yet).
    static bool built();
    static bool ringInUse();

    // Plain calls only, for every thread from now on (false), or rings
    // again where they can be had (true, the default). For the tests, which
    // run both ways.
    static void allowRings(bool allowed);
};

}  // namespace vza
