// Which files below the document's folder a drawing may open: the rule of guards.h's Resources,
// the same on every system; guards.cpp and guards_windows.cpp apply it at every open.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "svg_helper/guards.h"

namespace veskaro::svg_helper {
namespace {

namespace fs = std::filesystem;

// Constant-initialised, so that an open() before main (a library's initialiser) finds no folder
// rather than an object not yet constructed; set once, before any thread starts.
const fs::path* resource_folder = nullptr;

}  // namespace

void keep_resources_below(const fs::path& folder) {
    if (!folder.empty()) resource_folder = new fs::path(folder.lexically_normal());
}

bool may_open(const fs::path& path) noexcept {
    if (resource_folder == nullptr || !path.is_absolute()) return true;
    try {
        const fs::path normal = path.lexically_normal();
        const auto [in_folder, below] = std::mismatch(
            resource_folder->begin(), resource_folder->end(), normal.begin(), normal.end());
        // Outside the folder the sandbox's walls and librsvg's own policy decide.
        if (in_folder != resource_folder->end()) return true;
        fs::path reached = *resource_folder;
        for (auto part = below; part != normal.end(); ++part) {
            const fs::path::string_type name = part->native();
            if (name.empty()) continue;
            if (name.front() == '.') return false;
            reached /= *part;
            std::error_code error;
            if (fs::is_symlink(fs::symlink_status(reached, error))) return false;
        }
        return true;
    } catch (...) {
        return false;  // memory ran out: refused, as anything that cannot be checked is
    }
}

}  // namespace veskaro::svg_helper
