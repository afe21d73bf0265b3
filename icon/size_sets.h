// The sets of sizes an icon can hold, by name: what the command line's --sizes takes and what the
// window offers. Their captions are the window's (app/); the names and sizes are here, once.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "icon/icon_types.h"

namespace veskaro {

struct SizeSet {
    std::string_view name;  // as the command line takes it: "standard", "with-256", "windows"
    std::span<const IconSize> sizes;
};

// Every set, in the order they are offered: "standard" (ICON_SIZES, the default), "with-256"
// (the same and 256×256, which Windows Explorer shows its large and extra-large icons from) and
// "windows" (every size Windows itself asks an icon for: 16, 20, 24, 32, 40, 48, 64, 96, 128
// and 256).
std::span<const SizeSet> size_sets();

// The set named `name`, or none.
std::optional<SizeSet> size_set_named(std::string_view name);

// The most sizes one icon holds. Windows asks for at most ten; this leaves room for any list a
// person writes, and bounds a job's work and memory (64 pictures of at most 256×256).
inline constexpr std::size_t max_icon_sizes = 64;

// The largest side an icon's directory can tell: it stores 256 as 0, and nothing above.
inline constexpr std::uint32_t max_icon_side = 256;

// The refusal (IconError::Kind::usage) of `sizes` unless they are 1 to max_icon_sizes sizes,
// each side from 1 to max_icon_side, and no size twice; none when they may be made.
std::optional<IconError> check_icon_sizes(std::span<const IconSize> sizes);

}  // namespace veskaro
