// SPDX-License-Identifier: MIT
// Tests on sixteen bytes of a name at once.
//
// A listing of a million entries judges and shows every name, and nearly
// every name is short plain ASCII: tested a byte at a time, that is most of
// the listing's time. A ByteBlock holds up to sixteen bytes of a text in one
// vector register (the compiler's vector type: SSE2 on x86-64, plain 64-bit
// arithmetic where there is none) and answers each test for all of them at
// once, as a mask with one bit per byte, so that a caller can skip sixteen
// bytes at a time and still find the exact byte it must look at. Pure; safe
// from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vza {

class ByteBlock {
public:
    // text[at, at + 16), or up to the end of text when less is left; at must
    // be below text.size().
    ByteBlock(std::string_view text, std::size_t at)
    {
        const std::size_t left = text.size() - at;
        if (left >= Size) {
            bytes_ = load(text.data() + at);
        } else if (text.size() >= Size) {
            // The sixteen bytes that end the text, those before at left out.
            bytes_ = load(text.data() + text.size() - Size);
            skipped_ = static_cast<unsigned>(Size - left);
            held_ = (1u << left) - 1;
        } else {
            char padded[Size] = {};
            std::memcpy(padded, text.data() + at, left);
            bytes_ = load(padded);
            held_ = (1u << left) - 1;
        }
    }

    static constexpr std::size_t Size = 16;

    // A test's answer for each byte: 0xFF where it holds, 0 where not; tests
    // combine with | before bits() turns them into one bit per byte held,
    // bit i for text[at + i].
    using Marks = signed char __attribute__((vector_size(16)));
    Marks equal(unsigned char byte) const { return bytes_ == byte; }
    Marks below(unsigned char limit) const { return bytes_ < limit; }
    Marks atLeast(unsigned char limit) const { return bytes_ >= limit; }
    unsigned bits(Marks marks) const { return (highBits(__builtin_convertvector(marks, Vector)) >> skipped_) & held_; }

    // The position of the first byte marked in bits (not 0).
    static std::size_t first(unsigned bits) { return static_cast<std::size_t>(std::countr_zero(bits)); }

private:
    using Vector = unsigned char __attribute__((vector_size(16)));

    static Vector load(const char* bytes)
    {
        Vector vector;
        std::memcpy(&vector, bytes, Size);
        return vector;
    }

    static unsigned highBits(Vector vector)
    {
#if defined(__SSE2__)
        return static_cast<unsigned>(_mm_movemask_epi8((__m128i)vector));
#else
        // Each half's high bits gathered into its top byte by one multiply.
        std::uint64_t half[2];
        std::memcpy(half, &vector, Size);
        if constexpr (std::endian::native == std::endian::big) {
            half[0] = __builtin_bswap64(half[0]);
            half[1] = __builtin_bswap64(half[1]);
        }
        constexpr std::uint64_t Highs = 0x8080808080808080u;
        constexpr std::uint64_t Gather = 0x0002040810204081u;
        return static_cast<unsigned>(((half[0] & Highs) * Gather) >> 56) |
               static_cast<unsigned>(((half[1] & Highs) * Gather) >> 56) << 8;
#endif
    }

    Vector bytes_;
    unsigned skipped_ = 0;    // bytes of bytes_ before text[at]
    unsigned held_ = 0xFFFF;  // a bit for each byte of the text held
};

}  // namespace vza
