// From a source picture to the PNG streams of an icon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro {

// Reads the picture at `png_path` and returns one PNG stream per size, in the order of
// `sizes`: the whole picture resampled to exactly that size. `on_decoded`, when given, is
// called once on the calling thread after the picture is decoded to RGBA and before the first
// resample. Throws IconError naming the file and the cause.
std::vector<Bytes> encode_icon_images(const std::filesystem::path& png_path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {});

// The same for a picture already in memory; `source_name` names it in messages.
std::vector<Bytes> encode_icon_images(std::span<const std::uint8_t> picture,
                                      const std::string& source_name,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {});

}  // namespace veskaro
