// SPDX-License-Identifier: MIT
#include "vza/archive/names/name_verdict.h"

#include <cstdint>
#include <optional>

#include "vza/archive/names/byte_block.h"
#include "vza/archive/names/path_components.h"
#include "vza/archive/names/safe_name.h"

namespace vza {
namespace {

// The verdict on a path whose components are '/'-separated and all names.
NameVerdict measure(std::string_view path)
{
    std::size_t components = 0;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (!componentLengthFits(path.substr(start, end - start)))
            return NameVerdict::ComponentTooLong;
        ++components;
        start = end + 1;
    }
    return componentCountFits(components) ? NameVerdict::Writable : NameVerdict::TooManyComponents;
}

// The components of a name taken as it stands, counted as they end; any
// that is not a name of its own ("", "." or "..") sends the name to the full
// rule, which drops it.
class ComponentCount {
public:
    // Ends the component that runs up to stored[end]; false when it is not
    // a name of its own.
    bool end(std::string_view stored, std::size_t end)
    {
        const std::string_view component(stored.data() + start_, end - start_);
        if (componentKind(component) != ComponentKind::Name)
            return false;
        tooLong_ = tooLong_ || !componentLengthFits(component);
        ++count_;
        start_ = end + 1;
        return true;
    }

    // The verdict measure() gives for the name: the first too long component
    // wins over too many of them.
    NameVerdict verdict() const
    {
        if (tooLong_)
            return NameVerdict::ComponentTooLong;
        return componentCountFits(count_) ? NameVerdict::Writable : NameVerdict::TooManyComponents;
    }

private:
    std::size_t start_ = 0;
    std::size_t count_ = 0;
    bool tooLong_ = false;
};

// The verdict on stored when it is its own output path in every encoding
// (ASCII without a backslash or zero byte, neither anchored nor holding "",
// "." or ".."), in one pass over its bytes, sixteen at a time; nothing when
// it is not. A million names are judged on every listing. A ':' second
// sends the name to the full rule, which knows drive prefixes.
std::optional<NameVerdict> judgeAsItStands(std::string_view stored)
{
    if (stored.empty() || stored.front() == '/' || (stored.size() >= 2 && stored[1] == ':'))
        return std::nullopt;
    ComponentCount components;
    for (std::size_t at = 0; at < stored.size(); at += ByteBlock::Size) {
        const ByteBlock block(stored, at);
        if (block.bits(block.atLeast(0x80) | block.equal(0) | block.equal('\\')) != 0)
            return std::nullopt;
        for (unsigned slashes = block.bits(block.equal('/')); slashes != 0; slashes &= slashes - 1) {
            if (!components.end(stored, at + ByteBlock::first(slashes)))
                return std::nullopt;
        }
    }
    if (!components.end(stored, stored.size()))
        return std::nullopt;
    return components.verdict();
}

// The verdict by the full rule: decoded, made safe, measured. Kept out of
// line: its strings would give every quick call above a large frame.
[[gnu::noinline]] NameVerdict judgeDecoded(std::string_view stored, NameEncoding encoding, std::string* outputPath)
{
    const std::string decoded = decodeName(stored, encoding);
    if (decoded.find('\0') != std::string::npos)
        return NameVerdict::HoldsNul;
    std::string path = safeOutputName(decoded);
    if (path.empty())
        return NameVerdict::NothingSafe;
    const NameVerdict verdict = measure(path);
    if (verdict == NameVerdict::Writable && outputPath != nullptr)
        *outputPath = std::move(path);
    return verdict;
}

}  // namespace

NameVerdict judgeStoredName(std::string_view stored, NameEncoding encoding, std::string* outputPath)
{
    if (stored.empty())
        return NameVerdict::Empty;
    if (const std::optional<NameVerdict> verdict = judgeAsItStands(stored)) {
        if (*verdict == NameVerdict::Writable && outputPath != nullptr)
            outputPath->assign(stored);
        return *verdict;
    }
    return judgeDecoded(stored, encoding, outputPath);
}

}  // namespace vza
