// SPDX-License-Identifier: MIT
// Memory for the large arrays of a loaded index, in whole huge pages.
//
// A million-entry index fills tens of MiB at once. In 4 KiB pages the first
// touch of each page costs a fault, and under a hypervisor that shadows the
// page tables every such fault costs microseconds: more than the parsing the
// page makes room for (it was most of a million-entry listing's time). So a
// request from 1 MiB up is mapped on its own, aligned to 2 MiB and rounded up
// to whole 2 MiB pages, which the kernel is asked to back with huge pages
// (one fault per 2 MiB). Smaller requests go to operator new as usual, and
// so do all under AddressSanitizer, which watches only what it allocates.
// Only the address and the page size change: contents and lifetimes are
// those of std::allocator. Safe from any thread.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace vza {

// bytes of memory as described above; throws std::bad_alloc when there is
// none. allocateHuge(0) gives a pointer that releaseHuge(p, 0) accepts.
void* allocateHuge(std::size_t bytes);
// Gives back what allocateHuge(bytes) gave, with the same bytes.
void releaseHuge(void* data, std::size_t bytes) noexcept;

template <typename T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        if (count > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(allocateHuge(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept { releaseHuge(data, count * sizeof(T)); }

    template <typename U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <typename T>
using HugeVector = std::vector<T, HugePageAllocator<T>>;
using HugeString = std::basic_string<char, std::char_traits<char>, HugePageAllocator<char>>;

}  // namespace vza
