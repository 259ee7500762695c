// SPDX-License-Identifier: MIT
#include "vza/archive/format/format.h"

#include <algorithm>

namespace vza {

std::string toSlashes(std::string_view name)
{
    // A copy is needed because a view's bytes cannot be changed; other bytes stay as they are.
    std::string slashed(name);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return slashed;
}

}  // namespace vza
