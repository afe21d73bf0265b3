// Helpers shared by the tests: temporary folders, generated pictures and PNG files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "icon/icon_types.h"

namespace veskaro::testing {

// A fresh folder removed with everything in it when the object goes.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// A picture of random pixels; `transparent_border` pixels at each edge get alpha 0 with random
// colours, the worst case for colours bleeding in from transparent pixels.
RgbaImage random_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                         std::uint32_t transparent_border = 0);

// How a PNG file stores its pixels, to write files of every layout.
struct PngLayout {
    std::uint8_t color_type = 6;
    std::uint8_t bit_depth = 8;
    bool interlaced = false;
};

// A PNG file of the given layout with `raw` holding its packed rows (big-endian samples for 16
// bits), and optional PLTE entries (RGB triples) and tRNS chunk data.
Bytes write_png(std::uint32_t width, std::uint32_t height, PngLayout layout,
                const std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& palette = {},
                const std::vector<std::uint8_t>& transparency = {});

// The plain RGBA8 PNG file of a picture.
Bytes write_rgba_png(const RgbaImage& picture);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

std::uint32_t read_u16(const Bytes& bytes, std::size_t offset);
std::uint32_t read_u32(const Bytes& bytes, std::size_t offset);

}  // namespace veskaro::testing
