// SPDX-License-Identifier: MIT
#include "vza/archive/names/path_components.h"

namespace vza {

// With n separators this always gives n+1 views, empty ones included, so "" gives one empty
// component; with IsSeparator both '/' and '\\' end a component.
std::vector<std::string_view> splitComponents(std::string_view name, Backslash backslash)
{
    const std::string_view separators =
        backslash == Backslash::IsSeparator ? std::string_view("/\\", 2) : std::string_view("/", 1);
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find_first_of(separators, start);
        if (end == std::string_view::npos) {
            components.push_back(name.substr(start));
            return components;
        }
        components.push_back(name.substr(start, end - start));
        start = end + 1;
    }
}

std::string joinNameComponents(const std::vector<std::string_view>& components)
{
    std::string joined;
    for (const std::string_view component : components) {
        // A ".." is dropped, not resolved against the step before it: "a/../b" gives "a/b", not
        // "b".
        if (componentKind(component) != ComponentKind::Name)
            continue;
        if (!joined.empty())
            joined += '/';
        joined += component;
    }
    return joined;
}

bool startsAtRoot(std::string_view name)
{
    return !name.empty() && name.front() == '/';
}

bool hasDrivePrefix(std::string_view name)
{
    if (name.size() < 2 || name[1] != ':')
        return false;
    // ASCII letters only ('A'-'Z' folded onto 'a'-'z'): std::isalpha follows
    // the locale the programs set for their output, and in a Latin-1 one "é:"
    // would lose its first two bytes where elsewhere it keeps them.
    const char lower = static_cast<char>(name[0] | 0x20);
    return lower >= 'a' && lower <= 'z';
}

OutputPathProblem splitOutputPath(std::string_view path, bool mayClimb, OutputPath& out)
{
    out.folder.clear();
    out.leaf.clear();
    // Without mayClimb a leading '/' only yields an empty first component, which the loop skips.
    out.absolute = out.climbs = mayClimb && startsAtRoot(path);
    std::string_view leaf;
    std::size_t components = 0;
    // Running up to start == size visits the empty component after a trailing '/', so "a/" and ""
    // both reach the last-component check; the final end == size puts start past the end.
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view part = path.substr(start, end - start);
        const ComponentKind kind = componentKind(part);
        start = end + 1;
        // Only the last component is refused for being empty, "." or ".."; "a/./b" passes, "a/."
        // does not.
        if (end == path.size() && kind != ComponentKind::Name)
            return OutputPathProblem::NamesAFolder;
        if (kind == ComponentKind::Empty || kind == ComponentKind::Dot)
            continue;
        if (kind == ComponentKind::DotDot && !mayClimb)
            return OutputPathProblem::Climbs;
        if (!componentCountFits(++components))
            return OutputPathProblem::TooManyComponents;
        if (!componentLengthFits(part))
            return OutputPathProblem::ComponentTooLong;
        // The leaf lags one component behind, so every component but the last lands in folder; a
        // ".." moved there marks the path as climbing.
        if (!leaf.empty()) {
            out.climbs = out.climbs || componentKind(leaf) == ComponentKind::DotDot;
            out.folder.append(leaf);
        }
        leaf = part;
    }
    out.leaf.assign(leaf);
    return OutputPathProblem::None;
}

bool safeStoredName(std::string_view name)
{
    if (name.empty() || startsAtRoot(name))
        return false;
    for (std::string_view part : splitComponents(name, Backslash::IsByte)) {
        // Any empty component fails, so "a//b" and "a/" are refused.
        if (componentKind(part) != ComponentKind::Name)
            return false;
    }
    return true;
}

}  // namespace vza
