/*
 * Lookups and checks both work on views of constant tables or of the caller's list, so nothing is
 * allocated for the sizes themselves.
 */
#include "icon/size_sets.h"

#include <algorithm>
#include <array>

#include "icon/messages.h"

namespace veskaro {
namespace {

constexpr std::array<IconSize, 6> with_256_sizes{{
    {16, 16},
    {32, 32},
    {48, 48},
    {64, 64},
    {128, 128},
    {256, 256},
}};

constexpr std::array<IconSize, 10> windows_sizes{{
    {16, 16},
    {20, 20},
    {24, 24},
    {32, 32},
    {40, 40},
    {48, 48},
    {64, 64},
    {96, 96},
    {128, 128},
    {256, 256},
}};

// Each entry only points at its list, which must therefore have static storage; copies handed out
// by size_set_named stay valid for the same reason.
constexpr std::array<SizeSet, 3> sets{{
    {"standard", ICON_SIZES},
    {"with-256", with_256_sizes},
    {"windows", windows_sizes},
}};

}  // namespace

std::span<const SizeSet> size_sets() { return sets; }

// The match is exact and case-sensitive: "Windows" finds nothing.
std::optional<SizeSet> size_set_named(std::string_view name) {
    for (const SizeSet& set : sets) {
        if (set.name == name) return set;
    }
    return std::nullopt;
}

std::optional<IconError> check_icon_sizes(std::span<const IconSize> sizes) {
    // The count first: what follows looks at every pair of sizes.
    if (sizes.empty() || sizes.size() > max_icon_sizes) return size_count_refusal(sizes.size());
    for (auto size = sizes.begin(); size != sizes.end(); ++size) {
        // Sides are judged separately, so 16×32 passes, while 0×16 and 257×16 are refused.
        if (size->width < 1 || size->height < 1 || size->width > max_icon_side ||
            size->height > max_icon_side) {
            return size_side_refusal(*size);
        }
        // Searches only the sizes before this one, so it never matches itself: in 16×16, 32×32,
        // 16×16 the third finds the first and is refused.
        if (std::find(sizes.begin(), size, *size) != size) return repeated_size_refusal(*size);
    }
    return std::nullopt;
}

}  // namespace veskaro
