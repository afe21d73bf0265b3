#include "app/window/output_folder.h"

#include <optional>
#include <system_error>

#include "icon/platform/platform.h"

namespace fs = std::filesystem;

bool start_folder_takes_icons(const fs::path& start_folder, const fs::path& program_folder) {
    // By identity, so another spelling of the program's folder (a link, the other case of its
    // letters on Windows) is still the program's folder.
    const std::optional<veskaro::platform::FileIdentity> start =
        veskaro::platform::file_identity(start_folder);
    if (start && start == veskaro::platform::file_identity(program_folder)) return false;
    return !veskaro::platform::check_folder_writable(start_folder);
}

fs::path absolute_path(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, error);
    if (error) absolute = path;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}
