// SPDX-License-Identifier: MIT
// Tests on eight bytes of a name at once.
//
// A listing of a million entries judges and shows every name, and nearly
// every name is short plain ASCII: tested a byte at a time, that is most of
// the listing's time. These calls test a whole 64-bit word in a few
// operations and mark each byte that passes with 0x80 in its place, so that
// a caller can skip a word at a time and still find the exact byte it must
// look at (firstByte). Pure and branch-free; safe from any thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vza::byte_words {

inline constexpr std::uint64_t Ones = 0x0101010101010101u;
inline constexpr std::uint64_t Highs = Ones * 0x80;
inline constexpr std::uint64_t Lows = Ones * 0x7F;

// Up to eight bytes of text from at, text[at] in the lowest byte; the bytes
// past the end of text are zero (a caller masks them off with validBytes).
inline std::uint64_t load(std::string_view text, std::size_t at)
{
    const std::size_t left = text.size() - at;
    std::uint64_t word = 0;
    if (text.size() >= 8) {
        // Eight bytes at once, a fixed size (one load, no call); for the last
        // few the eight that end the text, shifted down past those seen.
        const std::size_t from = left >= 8 ? at : text.size() - 8;
        std::memcpy(&word, text.data() + from, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);
        return left >= 8 ? word : word >> (8 * (8 - left));
    }
    for (std::size_t i = text.size(); i > at; --i)
        word = (word << 8) | static_cast<unsigned char>(text[i - 1]);
    return word;
}

// 0x80 in each of the first count bytes (count at most 8).
constexpr std::uint64_t validBytes(std::size_t count)
{
    return count >= 8 ? Highs : Highs & ((std::uint64_t{1} << (8 * count)) - 1);
}

// 0x80 in each byte of word that is zero. Exact: no byte's sum reaches the
// next byte, so a zero byte never marks its neighbour.
constexpr std::uint64_t zeroBytes(std::uint64_t word)
{
    return ~(((word & Lows) + Lows) | word) & Highs;
}

// 0x80 in each byte of word equal to byte.
constexpr std::uint64_t bytesEqual(std::uint64_t word, unsigned char byte)
{
    return zeroBytes(word ^ (Ones * byte));
}

// 0x80 in each byte of word below limit (at most 0x80). Exact: with its high
// bit set, no byte borrows from the next.
constexpr std::uint64_t bytesBelow(std::uint64_t word, unsigned char limit)
{
    return ~((word | Highs) - Ones * limit) & ~word & Highs;
}

// 0x80 in each byte from 0x80 up: not ASCII.
constexpr std::uint64_t highBytes(std::uint64_t word)
{
    return word & Highs;
}

// The position (0 to 7) of the first byte marked in marks (not 0).
constexpr std::size_t firstByte(std::uint64_t marks)
{
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace vza::byte_words
