// SPDX-License-Identifier: MIT
#include "cli/json_listing.h"

#include <optional>
#include <string>

#include "vza/archive/format/format.h"

namespace vza::cli {
namespace {

constexpr char Hex[] = "0123456789abcdef";

// Whether the stored bytes read completely in encoding; where they do not,
// the listing adds them in hex.
bool readsWhole(std::string_view stored, NameEncoding encoding)
{
    switch (encoding) {
    case NameEncoding::Utf8:
    case NameEncoding::Raw: return isValidUtf8(stored);
    case NameEncoding::Cp932: return isValidCp932(stored);
    case NameEncoding::Latin1: return true;
    }
    return false;
}

// The code point of the UTF-8 sequence at text[at], 0 when it is not one of
// two or three bytes (the only lengths of what is escaped below).
char32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    if (left >= 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80) {
        length = 2;
        return static_cast<char32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F));
    }
    if (left >= 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 && (byte(2) & 0xC0) == 0x80) {
        length = 3;
        return static_cast<char32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F));
    }
    return 0;
}

// Characters a terminal acts on or reorders (DEL, the C1 controls, the
// bidirectional controls) and the line separators JavaScript reads as line
// ends: written as \u escapes, which every JSON reader turns back into the
// same character, so the document stays exact and is safe to print.
bool escapedInJson(char32_t point)
{
    return point == 0x7F || (point >= 0x80 && point <= 0x9F) || point == 0x200E || point == 0x200F ||
           (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

void appendEscape(std::string& out, char32_t point)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += Hex[(point >> shift) & 15];
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        std::size_t length = 1;
        const char32_t point = byte < 0x80 ? byte : codePointAt(text, at, length);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || escapedInJson(point)) {
            appendEscape(out, point);
            at += length - 1;
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

// text: the name stored as a JSON string, with name_hex after it where the
// bytes do not read whole; as text decoded in the archive's encoding when it
// is not UTF-8 as stored.
void nameAsText(std::string& text, NameEncoding encoding, std::string_view stored)
{
    text.clear();
    const bool whole = readsWhole(stored, encoding);
    // Raw names are text here too: JSON holds nothing else.
    const NameEncoding asText = encoding == NameEncoding::Raw ? NameEncoding::Utf8 : encoding;
    if (asText == NameEncoding::Utf8 && whole)
        appendJsonString(text, stored);  // UTF-8 as stored: no copy
    else
        appendJsonString(text, decodeName(stored, asText));
    if (!whole) {
        text += ",\"name_hex\":\"";
        for (const char c : stored) {
            text += Hex[static_cast<unsigned char>(c) >> 4];
            text += Hex[static_cast<unsigned char>(c) & 15];
        }
        text += '"';
    }
}

}  // namespace

JsonListing::JsonListing(const EntryNames& names)
    : names_(names), everyNameAsStored_(names.everyNameShownAsStored() &&
                                        names.table().entries().allNames().find('"') == std::string_view::npos)
{}

void JsonListing::head(ListingBuffer& out, std::uint32_t flags) const
{
    std::string head = "{\"flags\":" + std::to_string(flags);
    head += (flags & FlagEncrypted) != 0 ? ",\"encrypted\":true" : ",\"encrypted\":false";
    head += (flags & FlagCompressed) != 0 ? ",\"compressed\":true" : ",\"compressed\":false";
    head += ",\"encoding\":\"";
    head += nameEncodingName(names_.encoding());
    head += "\",\"entries\":[\n";
    out.append(head);
}

// Whether the name of index goes into the document as it is stored: printable
// ASCII that shows as stored, with no '"'.
bool JsonListing::nameAsStored(std::int32_t index) const
{
    if (everyNameAsStored_)
        return true;
    const std::optional<std::string_view> plain = names_.shownAsStored(index);
    return plain && plain->find('"') == std::string_view::npos;
}

void JsonListing::entry(ListingBuffer& out, std::int32_t index)
{
    const EntryView entry = names_.table().entries()[static_cast<std::size_t>(index)];
    const bool asStored = nameAsStored(index);
    if (!asStored)
        nameAsText(text_, names_.encoding(), entry.name);
    const std::size_t nameRoom = asStored ? entry.name.size() + 2 : text_.size();
    char* at = out.room(nameRoom + 3 * NumberRoom + 48);
    if (!first_)
        at = putText(at, ",\n");
    first_ = false;
    at = putText(at, "{\"index\":");
    at = putDecimal(at, static_cast<std::uint64_t>(index));
    at = putText(at, ",\"name\":");
    if (asStored) {
        *at++ = '"';
        at = putText(at, entry.name);
        *at++ = '"';
    } else {
        at = putText(at, text_);
    }
    at = putText(at, ",\"size\":");
    at = putDecimal(at, entry.originalSize);
    at = putText(at, ",\"stored_size\":");
    at = putDecimal(at, entry.storedSize);
    out.advance(putText(at, "}"));
}

void JsonListing::tail(ListingBuffer& out) const
{
    out.append(first_ ? "]}\n" : "\n]}\n");
}

}  // namespace vza::cli
