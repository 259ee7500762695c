// SPDX-License-Identifier: MIT
#include "vza/archive/format/huge_page_allocator.h"

#include <cstdint>
#include <sys/mman.h>

#include "vza/archive/fs/huge_pages.h"

namespace vza {
namespace {

// 2 MiB; the rounding and alignment below need it to be a power of two.
constexpr std::size_t HugePage = std::size_t{2} << 20;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer nothing counts as large, so every block goes through operator new, where
// the sanitizer sees it.
constexpr bool AddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool AddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool AddressSanitizer = false;
#endif

bool isLarge(std::size_t bytes)
{
    // From 1 MiB up a block is mapped; releaseHuge must get the same byte count to choose the same
    // way.
    return !AddressSanitizer && bytes >= HugePage / 2;
}

std::size_t wholePages(std::size_t bytes)
{
    // 3 MiB becomes 4 MiB; near SIZE_MAX this wraps to a smaller value, which allocateHuge checks.
    return (bytes + HugePage - 1) & ~(HugePage - 1);
}

}  // namespace

void* allocateHuge(std::size_t bytes)
{
    if (!isLarge(bytes))
        return ::operator new(bytes);
    const std::size_t size = wholePages(bytes);
    if (size < bytes || size + HugePage < size)
        throw std::bad_alloc();
    // Mapped one huge page longer than needed, then trimmed at both ends to
    // the aligned run, so that no small page is left at either end.
    void* mapped = ::mmap(nullptr, size + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(mapped);
    // For a base 1 MiB past a 2 MiB boundary, aligned is the next boundary and that 1 MiB is
    // unmapped.
    const std::uintptr_t aligned = (base + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
    if (aligned > base)
        ::munmap(mapped, aligned - base);
    // What stays is exactly size bytes from aligned, since aligned - base is below one huge page.
    if (const std::uintptr_t end = base + size + HugePage; end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    auto* data = reinterpret_cast<void*>(aligned);
    preferHugePages(data, size);
    return data;
}

void releaseHuge(void* data, std::size_t bytes) noexcept
{
    // This is the page-rounded length that allocateHuge left mapped.
    if (!isLarge(bytes))
        ::operator delete(data);
    else
        ::munmap(data, wholePages(bytes));
}

}  // namespace vza
