/*
 * Holds the named size sets as constant tables and checks a list of sizes against an icon's
 * limits. The sets handed out are views of tables that last as long as the program, so copying one
 * copies no sizes.
 */
#include "icon/size_sets.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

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

constexpr std::array<SizeSet, 3> sets{{
    {"standard", ICON_SIZES},
    {"with-256", with_256_sizes},
    {"windows", windows_sizes},
}};

}  // namespace

std::span<const SizeSet> size_sets() { return sets; }

std::optional<SizeSet> size_set_named(std::string_view name) {
    for (const SizeSet& set : sets) {
        // The match is exact, case included: "Windows" finds nothing.
        if (set.name == name) return set;
    }
    return std::nullopt;
}

void check_icon_sizes(std::span<const IconSize> sizes) {
    if (sizes.empty() || sizes.size() > max_icon_sizes) {
        throw std::invalid_argument("an icon holds 1 to " + std::to_string(max_icon_sizes) +
                                    " sizes, not " + std::to_string(sizes.size()));
    }
    for (auto size = sizes.begin(); size != sizes.end(); ++size) {
        if (size->width < 1 || size->height < 1 || size->width > max_icon_side ||
            size->height > max_icon_side) {
            throw std::invalid_argument("an icon's sides are 1 to " +
                                        std::to_string(max_icon_side) + " pixels");
        }
        // Searches only the sizes before this one, so reaching `size` itself means no duplicate:
        // in 16×16, 32×32, 16×16 the third stops at the first and throws.
        if (std::find(sizes.begin(), size, *size) != size) {
            throw std::invalid_argument("a size is asked for twice");
        }
    }
}

}  // namespace veskaro
