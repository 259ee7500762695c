// SPDX-License-Identifier: MIT
// Advice that large arrays filled at once be backed by huge pages.
#pragma once

#include <cstddef>

namespace vza {

// Asks the kernel to back the whole 2 MiB pages inside [data, data + bytes)
// with huge pages when they are first touched. A million-entry index fills
// tens of MiB at once; in 4 KiB pages each fault costs about as much as the
// parsing it makes room for. Only advice: where the kernel declines, nothing
// changes but the speed.
void preferHugePages(const void* data, std::size_t bytes);

}  // namespace vza
