// Writes the costliest pictures a small file can hold at the work bound's floor, 16384 × 16384
// pixels, one for each of the costliest paths through the readers, the same bytes every time:
//   png-1bit.png           1-bit grey, one pixel set on every row, so that no two rows are alike
//   png-1bit-adam7.png     the same, interlaced: held whole in its packed form, then expanded
//   png-rgba16-profile.png 16-bit RGBA with an ICC profile, neighbours alternating so that
//                          lcms2 computes every pixel
//   gif.gif                a pattern of four colours
//   jpeg-cmyk-turned.jpg   arithmetic-coded CMYK with a CMYK profile and EXIF orientation 6:
//                          decoded whole, every pixel converted through the profile, then turned
// Usage: make_big_pictures FOLDER
#include <spng.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using veskaro::Bytes;
constexpr std::uint32_t side = 16384;

bool save(const std::string& path, const Bytes& bytes) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// A PNG written row by row, so that no picture of 16384² is ever whole in memory.
template <typename Row>
bool write_png_rows(const std::string& path, std::uint8_t color_type, std::uint8_t bit_depth,
                    const Bytes& icc_profile, Row row) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    if (!file || !ctx) return false;
    spng_set_png_file(ctx.get(), file.get());
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 9);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = side;
    ihdr.color_type = color_type;
    ihdr.bit_depth = bit_depth;
    spng_set_ihdr(ctx.get(), &ihdr);
    if (!icc_profile.empty()) {
        spng_iccp iccp{};
        std::snprintf(iccp.profile_name, sizeof iccp.profile_name, "bench");
        iccp.profile_len = icc_profile.size();
        iccp.profile = const_cast<char*>(reinterpret_cast<const char*>(icc_profile.data()));
        spng_set_iccp(ctx.get(), &iccp);
    }
    if (spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_RAW,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
        return false;
    }
    for (std::uint32_t y = 0; y < side; ++y) {
        const Bytes bytes = row(y);
        const int status = spng_encode_row(ctx.get(), bytes.data(), bytes.size());
        if (status != 0 && status != SPNG_EOI) return false;
    }
    return true;
}

// Row y of the 1-bit picture, packed: one pixel set, at a place no other row has it.
Bytes one_bit_row(std::uint32_t y) {
    Bytes row(side / 8, 0);
    const std::uint32_t x = y * 7919 % side;
    row[x / 8] = static_cast<std::uint8_t>(0x80 >> (x % 8));
    return row;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_big_pictures FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];

    if (!write_png_rows(folder + "/png-1bit.png", SPNG_COLOR_TYPE_GRAYSCALE, 1, {}, one_bit_row)) {
        return 1;
    }
    {
        Bytes packed;
        packed.reserve(std::size_t{side} * side / 8);
        for (std::uint32_t y = 0; y < side; ++y) {
            const Bytes row = one_bit_row(y);
            packed.insert(packed.end(), row.begin(), row.end());
        }
        if (!save(folder + "/png-1bit-adam7.png",
                  veskaro::testing::write_png(side, side, {0, 1, true}, packed))) {
            return 1;
        }
    }
    // Two colours that change every 64 rows, alternating pixel by pixel, big-endian samples.
    if (!write_png_rows(folder + "/png-rgba16-profile.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16,
                        veskaro::testing::swapped_red_green_profile(), [](std::uint32_t y) {
                            const std::uint16_t band = static_cast<std::uint16_t>(y / 64 * 251);
                            const std::uint16_t colours[2][4] = {
                                {band, 40000, 9000, 65535},
                                {static_cast<std::uint16_t>(65535 - band), 2000, 30000, 50000}};
                            Bytes row(std::size_t{side} * 8);
                            for (std::uint32_t x = 0; x < side; ++x) {
                                const std::uint16_t* colour = colours[(x + y) % 2];
                                for (int c = 0; c < 4; ++c) {
                                    row[8 * x + 2 * c] = static_cast<std::uint8_t>(colour[c] >> 8);
                                    row[8 * x + 2 * c + 1] = static_cast<std::uint8_t>(colour[c]);
                                }
                            }
                            return row;
                        })) {
        return 1;
    }
    {
        std::vector<std::uint8_t> indices(std::size_t{side} * side);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = static_cast<std::uint8_t>((i % side + i / side / 3) % 4);
        }
        const Bytes palette = {0, 0, 0, 41, 128, 185, 236, 240, 241, 231, 76, 60};
        if (!save(folder + "/gif.gif",
                  veskaro::testing::write_gif(side, side, palette,
                                              {{0, 0, side, side, std::move(indices), 0}}))) {
            return 1;
        }
    }
    {
        // Inks that vary inside every 8×8 block and drift from block to block, so that neither
        // lcms2's cache of the last pixel nor its grid's locality spares it any work.
        Bytes samples(std::size_t{side} * side * 4);
        for (std::uint32_t y = 0; y < side; ++y) {
            std::uint8_t* out = &samples[std::size_t{y} * side * 4];
            for (std::uint32_t x = 0; x < side; ++x, out += 4) {
                out[0] = static_cast<std::uint8_t>(x / 64 + x % 8 * 16);
                out[1] = static_cast<std::uint8_t>(y / 64 + y % 8 * 16);
                out[2] = static_cast<std::uint8_t>((x + y) / 128);
                out[3] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 * 60);
            }
        }
        veskaro::testing::JpegOptions options;
        options.arithmetic = true;
        options.quality = 50;
        options.exif = veskaro::testing::exif_with_orientation(6);
        options.icc_profile = veskaro::testing::swapped_cyan_magenta_profile();
        if (!save(folder + "/jpeg-cmyk-turned.jpg",
                  veskaro::testing::write_jpeg(side, side, 4, samples, options))) {
            return 1;
        }
    }
    return 0;
}
