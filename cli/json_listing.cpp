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

void appendJsonHead(ListingBuffer& out, std::uint32_t flags, NameEncoding encoding)
{
    std::string head = "{\"flags\":" + std::to_string(flags);
    head += (flags & FlagEncrypted) != 0 ? ",\"encrypted\":true" : ",\"encrypted\":false";
    head += (flags & FlagCompressed) != 0 ? ",\"compressed\":true" : ",\"compressed\":false";
    head += ",\"encoding\":\"";
    head += nameEncodingName(encoding);
    head += "\",\"entries\":[\n";
    out.append(head);
}

namespace {

// The entry's name as a JSON string, with name_hex after it where the
// stored bytes do not read whole: through a string of its own, as text
// decoded in the archive's encoding when it is not UTF-8 as stored.
void appendJsonNameAsText(ListingBuffer& out, NameEncoding encoding, std::string_view stored)
{
    std::string text;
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
    out.append(text);
}

// The entry's name as a JSON string. Most names are printable ASCII with no
// '"': the string is the name as stored, between quotes.
void appendJsonName(ListingBuffer& out, const EntryNames& names, std::int32_t index, std::string_view stored)
{
    const std::optional<std::string_view> plain = names.shownAsStored(index);
    if (plain && plain->find('"') == std::string_view::npos) {
        out.append('"');
        out.append(*plain);
        out.append('"');
    } else {
        appendJsonNameAsText(out, names.encoding(), stored);
    }
}

}  // namespace

void appendJsonEntry(ListingBuffer& out, const EntryNames& names, std::int32_t index, bool first)
{
    const EntryView entry = *names.table().at(index);
    char* at = out.room(NumberRoom + 16);
    if (!first)
        at = putText(at, ",\n");
    at = putText(at, "{\"index\":");
    at = putDecimal(at, static_cast<std::uint64_t>(index));
    out.advance(putText(at, ",\"name\":"));
    appendJsonName(out, names, index, entry.name);
    at = out.room(2 * NumberRoom + 32);
    at = putText(at, ",\"size\":");
    at = putDecimal(at, entry.originalSize);
    at = putText(at, ",\"stored_size\":");
    at = putDecimal(at, entry.storedSize);
    out.advance(putText(at, "}"));
}

void appendJsonTail(ListingBuffer& out, bool anyEntry)
{
    out.append(anyEntry ? "\n]}\n" : "]}\n");
}

}  // namespace vza::cli
