// Where veskaro-svg-helper, the program that draws SVG for the core (icon/svg_protocol.h), is, and
// the limits it is started under. Only a program knows where it was installed, so the programs
// say where (svg_helper_in), and the tests point at the built helper or at a stand-in for it.
#pragma once

#include <cstdint>
#include <filesystem>

#include "icon/limits.h"
#include "icon/svg_protocol.h"

namespace veskaro {

struct SvgHelper {
    // The helper's file; empty where no helper was given, and every SVG is then refused with
    // the message for a missing helper.
    std::filesystem::path program;
    std::uint64_t address_space_bytes = limits::svg_address_space_bytes;
    std::uint64_t stack_bytes = limits::svg_stack_bytes;
    // For the whole document, every size together: on the clock, and as processor time.
    std::uint32_t drawing_seconds = limits::svg_drawing_seconds;
    std::uint32_t processor_seconds = limits::svg_processor_seconds;
};

// The helper installed in `folder`, found from the folder of the program that uses it (beside it,
// or in the folder of programs that users do not run), under the limits of icon/limits.h; `..` in
// `folder` is resolved, so messages name the helper's own folder. A folder that is not absolute
// (unknown, say) gives no helper: a relative name would start whatever file of that name the
// current folder holds.
inline SvgHelper svg_helper_in(const std::filesystem::path& folder) {
    if (!folder.is_absolute()) return {};
    return {.program = (folder / svg_protocol::helper_name).lexically_normal()};
}

}  // namespace veskaro
