// SPDX-License-Identifier: MIT
// The lines of a listing, gathered in one buffer and written in large
// pieces: a million rows cost a few dozen writes, not a million. A row is
// written in place through room() and advance(), with no library call per
// field; a listing of a million entries spends most of its time here.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "vza/archive/format/huge_page_allocator.h"

namespace vza::cli {

class ListingBuffer {
public:
    explicit ListingBuffer(Console& console);
    ~ListingBuffer() { flush(); }
    ListingBuffer(const ListingBuffer&) = delete;
    ListingBuffer& operator=(const ListingBuffer&) = delete;

    // Room for length bytes at the end, the buffer growing when a long line
    // needs it: write them through the pointer, then advance() to the end of
    // what was written.
    char* room(std::size_t length)
    {
        if (text_.size() - used_ < length)
            text_.resize(used_ + length);
        return text_.data() + used_;
    }
    void advance(const char* end) { used_ = static_cast<std::size_t>(end - text_.data()); }

    void append(std::string_view text);
    void append(char c)
    {
        *room(1) = c;
        ++used_;
    }

    // Ends the current line, writing the buffer out once it is large.
    void endLine()
    {
        append('\n');
        flushWhenLarge();
    }

    // Writes the buffer out once it is large; call it after whole lines.
    void flushWhenLarge()
    {
        if (used_ >= Limit)
            flush();
    }
    void flush();

private:
    static constexpr std::size_t Limit = 1 << 20;

    Console& console_;
    // One huge page: written out at Limit, so a line of up to a MiB fits.
    HugeVector<char> text_;
    std::size_t used_ = 0;
};

// What putDecimal writes at most.
inline constexpr std::size_t NumberRoom = 24;

// text copied to at; returns the end. Inline, so that the fixed pieces of
// a row, whose lengths the compiler knows, cost a store or two each.
inline char* putText(char* at, std::string_view text)
{
    if (!text.empty())  // an empty view's data may be null, which memcpy must not get
        std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// value's digits at at (room for NumberRoom characters); returns the end.
inline char* putDecimal(char* at, std::uint64_t value)
{
    return std::to_chars(at, at + NumberRoom, value).ptr;
}

}  // namespace vza::cli
