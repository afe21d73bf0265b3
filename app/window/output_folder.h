// Where the window writes icons when the user has not chosen a folder.
#pragma once

#include <filesystem>

// Whether the folder the program was started in takes the icons by default, as it always has:
// when it can be written and is not the program's own folder. A program started from a desktop
// launcher, the Start menu or Explorer runs in the program's folder, the home folder or a system
// folder; where that is the program's own or cannot be written, the chosen picture's folder
// takes the icons instead.
bool start_folder_takes_icons(const std::filesystem::path& start_folder,
                              const std::filesystem::path& program_folder);

// `path` as an absolute path, without "." or ".." and without a separator at its end, as the
// window shows paths; the current folder for an empty path.
std::filesystem::path absolute_path(const std::filesystem::path& path);
