// SPDX-License-Identifier: MIT
#include "cli/entry_names.h"

#include "cli/display_name.h"
#include "vza/archive/format/format.h"

namespace vza::cli {
// One pass over all names finds whether they are all printable ASCII. Such
// names are UTF-8 by the rule (name_decoding.h), which would otherwise make
// a pass of its own to find so.
EntryNames::EntryNames(const EntryTable& table, NameEncodingChoice choice)
    : table_(table), printable_(displaysAsItIs(table.entries().allNames())),
      encoding_(choice == NameEncodingChoice::Auto && printable_ ? NameEncoding::Utf8
                                                                 : chooseNameEncoding(table.entries(), choice)),
      detected_(choice == NameEncodingChoice::Auto)
{}

std::string EntryNames::text(std::int32_t index) const
{
    const std::optional<EntryView> entry = table_.at(index);
    return entry ? decodeName(entry->name, encoding_) : std::string();
}

std::string EntryNames::key(std::int32_t index) const
{
    return toSlashes(text(index));
}

std::string EntryNames::operandKey(std::string_view operand) const
{
    return toSlashes(isValidUtf8(operand) ? std::string(operand) : decodeName(operand, encoding_));
}

std::string EntryNames::shown(std::int32_t index) const
{
    std::string out;
    appendShown(out, index);
    return out;
}

void EntryNames::appendShown(std::string& out, std::int32_t index) const
{
    const std::optional<EntryView> entry = table_.at(index);
    if (!entry)
        return;
    const std::string_view stored = entry->name;
    if (encoding_ == NameEncoding::Raw)
        appendDisplayBytes(out, stored);
    else if (encoding_ == NameEncoding::Utf8 && isValidUtf8(stored))
        appendDisplayName(out, stored);  // decoding would give the same bytes
    else
        appendDisplayName(out, decodeName(stored, encoding_));
}

// Printable ASCII reads as itself in UTF-8, Latin-1 and raw, and shows as
// it is; CP932's single bytes are whatever the system's table makes them.
std::optional<std::string_view> EntryNames::shownAsStored(std::int32_t index) const
{
    const std::optional<EntryView> entry = table_.at(index);
    if (!entry || encoding_ == NameEncoding::Cp932 || !displaysAsItIs(entry->name))
        return std::nullopt;
    return entry->name;
}

bool EntryNames::everyNameShownAsStored() const
{
    return printable_ && encoding_ != NameEncoding::Cp932;
}

std::string EntryNames::outputPath(std::int32_t index) const
{
    const std::optional<EntryView> entry = table_.at(index);
    return entry ? outputNameFor(entry->name, encoding_) : std::string();
}

}  // namespace vza::cli
