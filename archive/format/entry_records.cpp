// SPDX-License-Identifier: MIT
#include "vza/archive/format/entry_records.h"

namespace vza {

// Reserves beyond what is already held, so a later call adds to an earlier one.
void EntryRecords::reserve(std::size_t count, std::size_t nameBytes)
{
    records_.reserve(records_.size() + count);
    names_.reserve(names_.size() + nameBytes);
}

void EntryRecords::clear()
{
    // Swapping with an empty container lets go of the capacity too, which clear() would keep.
    decltype(names_)().swap(names_);
    decltype(records_)().swap(records_);
}

}  // namespace vza
