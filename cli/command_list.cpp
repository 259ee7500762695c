// SPDX-License-Identifier: MIT
// vza list: the index of an archive as a table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_words.h"
#include "cli/commands.h"
#include "cli/display_name.h"
#include "cli/entry_selection.h"
#include "cli/json_listing.h"
#include "cli/listing_buffer.h"
#include "cli/open_archive.h"
#include "vza/archive/format/format.h"
#include "vza/archive/names/name_verdict.h"
#include "vza/archive/read/archive.h"

namespace vza::cli {
namespace {

// Space saved by storing, in whole percent; negative when the stored form is
// longer (a sealed entry carries at least 8 bytes more).
long long savedPercent(std::uint64_t size, std::uint64_t stored)
{
    if (size == 0)
        return 0;
    const double saved = 100.0 * (static_cast<double>(size) - static_cast<double>(stored)) / static_cast<double>(size);
    return static_cast<long long>(saved < 0 ? saved - 0.5 : saved + 0.5);
}

// Writes the digits of magnitude, '-' first when negative, right-aligned in
// width columns (wider when it needs more), as printf's %*lld would put them;
// returns the end. at must have room for max(width, 24) characters: the
// field is blanked with one fill of a fixed size, then the digits are put in
// from its right end, with no library call per number.
char* putNumber(char* at, unsigned long long magnitude, bool negative, int width)
{
    int length = negative ? 2 : 1;
    for (unsigned long long rest = magnitude; rest >= 10; rest /= 10)
        ++length;
    std::memset(at, ' ', 24);
    char* const end = at + std::max(width, length);
    char* digit = end;
    do {
        *--digit = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--digit = '-';
    return end;
}

// Room the numbers of a row take at most, with putNumber's fill.
constexpr std::size_t NumbersRoom = 128;

// The numbers of one row of the table, up to where the name starts, written
// at at; returns the end.
char* putNumbers(char* at, std::uint64_t size, std::uint64_t stored)
{
    at = putNumber(at, size, false, 10);
    *at++ = ' ';
    at = putNumber(at, stored, false, 10);
    *at++ = ' ';
    const long long saved = savedPercent(size, stored);
    at = putNumber(at,
                   saved < 0 ? 0ULL - static_cast<unsigned long long>(saved) : static_cast<unsigned long long>(saved),
                   saved < 0, 5);
    return putText(at, "%  ");
}

std::string flagsText(std::uint32_t flags)
{
    std::string text;
    if (flags & FlagEncrypted)
        text += "encrypted";
    if (flags & FlagCompressed)
        text += text.empty() ? "compressed" : ", compressed";
    return text.empty() ? "plain" : text;
}

// A Latin-1 archive whose names all happen to decode as CP932 is read as
// Shift_JIS by the rule; when a reading looks wrong, say once how to read
// the names otherwise.
void suggestLatin1(const ArchiveInput& archive, const EntryNames& names, Console& console)
{
    if (!names.detected() || names.encoding() != NameEncoding::Cp932)
        return;
    const std::int64_t doubtful = firstDoubtfulCp932Name(archive.entryTable().entries());
    if (doubtful >= 0)
        console.note("the names are read as Shift_JIS, yet " + quoted(names.text(static_cast<std::int32_t>(doubtful))) +
                     " reads like Latin-1; --names latin1 reads them so");
}

// The entries listed, in index order: every one when no operand or -x
// narrows the listing (the common case, where a million-entry archive is
// spared a list of its million indices), else those selectOperands chose.
class Listed {
public:
    Listed(const EntryNames& names, const Options& options, Console& console, int& misses)
        : every_(options.operands.size() == 1 && options.excludes.empty()), count_(names.table().count())
    {
        if (!every_)
            chosen_ = selectOperands(names, options, SameName::First, console, misses);
    }

    std::size_t size() const { return every_ ? static_cast<std::size_t>(count_) : chosen_.size(); }
    std::int32_t operator[](std::size_t k) const { return every_ ? static_cast<std::int32_t>(k) : chosen_[k]; }

private:
    bool every_;
    std::int32_t count_;
    std::vector<std::int32_t> chosen_;
};

// Says, once for each, which entries extract would refuse by their names.
void warnRefused(const EntryNames& names, const Listed& listed, Console& console)
{
    const EntryRecords& entries = names.table().entries();
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::int32_t index = listed[k];
        const NameVerdict verdict = judgeStoredName(entries.name(static_cast<std::size_t>(index)), names.encoding());
        if (verdict == NameVerdict::Writable)
            continue;
        std::string who = "'";
        if (verdict == NameVerdict::Empty) {
            who = "entry " + std::to_string(index + 1);
        } else {
            names.appendShown(who, index);
            who += '\'';
        }
        console.warning(who + ": " + refusalReason(verdict) + "; extract refuses it");
    }
}

// The names of a listing as shown: a view of the stored name when every name
// shows as stored (one pass over all names found that) or this one does,
// else the name escaped, held here until the next call.
class ShownNames {
public:
    explicit ShownNames(const EntryNames& names) : names_(names), everyAsStored_(names.everyNameShownAsStored()) {}

    std::string_view operator[](std::int32_t index)
    {
        if (everyAsStored_)
            return names_.table().entries().name(static_cast<std::size_t>(index));
        if (const std::optional<std::string_view> plain = names_.shownAsStored(index))
            return *plain;
        shown_.clear();
        names_.appendShown(shown_, index);
        return shown_;
    }

private:
    const EntryNames& names_;
    bool everyAsStored_;
    std::string shown_;
};

void listJson(const ArchiveInput& archive, const EntryNames& names, const Listed& listed, ListingBuffer& out)
{
    JsonListing json(names);
    json.head(out, archive.flags());
    for (std::size_t k = 0; k < listed.size(); ++k) {
        json.entry(out, listed[k]);
        out.flushWhenLarge();
    }
    json.tail(out);
}

void listNames(const EntryNames& names, const Listed& listed, ListingBuffer& out)
{
    ShownNames shown(names);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::string_view name = shown[listed[k]];
        char* at = putText(out.room(name.size() + 1), name);
        *at++ = '\n';
        out.advance(at);
        out.flushWhenLarge();
    }
}

void listTable(const ArchiveInput& archive, const EntryNames& names, const Listed& listed, ListingBuffer& out,
               bool verbose)
{
    if (verbose) {
        out.append("Archive: " + archive.shownPath() + " (" + flagsText(archive.flags()) + ")");
        out.endLine();
    }
    out.append("      Size     Stored  Saved  Name\n");
    out.append("---------- ---------- ------  ----\n");
    const EntryRecords& entries = archive.entryTable().entries();
    ShownNames shown(names);
    std::uint64_t totalSize = 0;
    std::uint64_t totalStored = 0;
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::int32_t index = listed[k];
        const EntryView entry = entries[static_cast<std::size_t>(index)];
        const std::string_view name = shown[index];
        char* at = putNumbers(out.room(NumbersRoom + name.size() + 1), entry.originalSize, entry.storedSize);
        at = putText(at, name);
        *at++ = '\n';
        out.advance(at);
        out.flushWhenLarge();
        totalSize += entry.originalSize;
        totalStored += entry.storedSize;
    }
    out.append("---------- ---------- ------  ----\n");
    const std::size_t count = listed.size();
    out.advance(putNumbers(out.room(NumbersRoom), totalSize, totalStored));
    out.append(std::to_string(count) + (count == 1 ? " entry" : " entries"));
    out.endLine();
}

}  // namespace

int runList(const Options& options, Console& console)
{
    ArchiveInput archive;
    if (!openArchive(options.operands.front(), options, console, archive))
        return ExitFatal;
    const EntryNames names(archive.entryTable(), options.names);
    int misses = 0;
    const Listed listed(names, options, console, misses);
    if (!console.quiet() && !options.json)
        suggestLatin1(archive, names, console);
    warnRefused(names, listed, console);
    ListingBuffer out(console);
    if (options.json)
        listJson(archive, names, listed, out);
    else if (console.quiet())
        listNames(names, listed, out);
    else
        listTable(archive, names, listed, out, console.verbose());
    return misses == 0 ? ExitOk : ExitPartial;
}

}  // namespace vza::cli
