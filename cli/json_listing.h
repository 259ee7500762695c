// SPDX-License-Identifier: MIT
// vza list --json: the listing as one JSON document, for scripts.
//
//   {"flags":6,"encrypted":true,"compressed":true,"encoding":"cp932","entries":[
//   {"index":0,"name":"日本語/報告書.txt","size":6,"stored_size":14},
//   {"index":1,"name":"r\ufffdsum\ufffd","name_hex":"72e973756de9","size":2,"stored_size":10}
//   ]}
//
// Always UTF-8. name is the entry's name as text, exactly (never escaped for
// display: scripts need the real characters); where the stored bytes are not
// valid in the encoding read, each bad byte is U+FFFD there and name_hex
// holds the bytes themselves. index counts from 0, as the library does.
// Entries go out as they are made, one a line, so that a million of them
// cost no more memory than the table listing does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/entry_names.h"
#include "cli/listing_buffer.h"

namespace vza::cli {

// text (UTF-8) as a JSON string, quotes included: '"', '\' and U+0000 to
// U+001F escaped as JSON requires; DEL, the C1 and bidirectional controls
// and U+2028/U+2029 escaped as \uXXXX too, so that printing the document
// cannot drive or reorder a terminal; everything else as it is.
void appendJsonString(std::string& out, std::string_view text);

// The document, written piece by piece into out: head(), entry() for each
// entry listed, in order, then tail().
class JsonListing {
public:
    // Asks once of all names whether they go as they are stored (printable
    // ASCII with nothing JSON escapes), so that a million need no question each.
    explicit JsonListing(const EntryNames& names);

    // The opening up to the entries' '[' and its line end.
    void head(ListingBuffer& out, std::uint32_t flags) const;
    // The object of entry index, after the comma and line end that end the
    // one before.
    void entry(ListingBuffer& out, std::int32_t index);
    // The end of the document.
    void tail(ListingBuffer& out) const;

private:
    bool nameAsStored(std::int32_t index) const;

    const EntryNames& names_;
    bool everyNameAsStored_;
    bool first_ = true;
    std::string text_;  // a name that needs escaping, as JSON
};

}  // namespace vza::cli
