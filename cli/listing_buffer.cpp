// SPDX-License-Identifier: MIT
#include "cli/listing_buffer.h"

#include <cstring>

namespace vza::cli {

// Sized at twice Limit: flushWhenLarge empties it once used_ reaches Limit, so one more line of up
// to Limit bytes fits without resizing.
ListingBuffer::ListingBuffer(Console& console) : console_(console), text_(2 * Limit) {}

void ListingBuffer::append(std::string_view text)
{
    if (!text.empty())
        std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

void ListingBuffer::flush()
{
    // One write for everything gathered; the storage is kept and reused from the start.
    console_.lines(std::string_view(text_.data(), used_));
    used_ = 0;
}

}  // namespace vza::cli
