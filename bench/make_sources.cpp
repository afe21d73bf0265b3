// Writes the benchmark's source pictures, the same bytes on every run:
//   noisy.png  4096×4096 RGBA, gradients under strong noise and varying alpha
//   photo.png  6000×4000 RGB, smooth shapes with sensor-like noise
//   logo.png   4096×4096 RGBA, flat shapes on a transparent background
// or, given a side, noisy-SIDE.png alone: the noisy picture at that side, written row by row, so
// that a picture of gigabytes of pixels takes a row of memory to make.
// Usage: make_sources FOLDER [SIDE]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/png_bytes.h"

namespace {

bool write_png(const std::string& path, std::uint32_t width, std::uint32_t height, bool alpha,
               const std::vector<unsigned char>& pixels) {
    const std::vector<unsigned char> bytes = png_bytes(width, height, alpha, pixels, 6);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
    return file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
}

// Clamps before the cast, because converting a double outside the target's range is undefined; the
// fraction is dropped, so 254.9 gives 254 and 270 gives 255.
std::uint8_t clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Pixel (x, y) of the noisy picture of side n (a multiple of 64), from one draw of the generator.
void noisy_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t n, std::uint32_t noise,
                 unsigned char* q) {
    // Each channel takes its own five bits of the draw. The colour sums may pass 255 and wrap: at
    // n = 4096, x = 4000 gives 250, and noise of 31 makes 281, stored as 25. The 64-bit product
    // keeps x * 256 from overflowing on very large sides.
    q[0] = static_cast<unsigned char>(std::uint64_t{x} * 256 / n + (noise & 31));
    q[1] = static_cast<unsigned char>(std::uint64_t{y} * 256 / n + ((noise >> 5) & 31));
    q[2] = static_cast<unsigned char>(std::uint64_t{x + y} * 128 / n + ((noise >> 10) & 31));
    // Alpha cannot wrap: its largest value is 128 + 95 + 31 = 254. The division by n / 64 is why n
    // must be at least 64.
    q[3] = static_cast<unsigned char>(128 + (x ^ y) / (n / 64) % 96 + ((noise >> 15) & 31));
}

bool write_noisy_rows(const std::string& path, std::uint32_t n) {
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            &std::fclose);
    // Declared after the file, so the encoder is freed first, while the file it writes to is still
    // open.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            &spng_ctx_free);
    if (!file || !ctx || spng_set_png_file(ctx.get(), file.get()) != 0) return false;
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 6);
    spng_ihdr ihdr{};
    ihdr.width = ihdr.height = n;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx.get(), &ihdr);
    // No pixels are passed here: this only starts a progressive encode, and the rows follow one at
    // a time through spng_encode_row. The finalize flag has the PNG's end written after the last
    // row.
    if (spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
        return false;
    }
    // The same seed and the same row-by-row order of draws as for noisy.png, so a side of 4096
    // gives the same pixels as that picture.
    std::mt19937 generator(2026);
    std::vector<unsigned char> row(std::size_t{n} * 4);
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) noisy_pixel(x, y, n, generator(), &row[x * 4]);
        const int status = spng_encode_row(ctx.get(), row.data(), row.size());
        // SPNG_EOI is the normal answer to the last row; on an earlier one it counts as a failure.
        if (status != 0 && !(status == SPNG_EOI && y + 1 == n)) return false;
    }
    // Rows may still sit in the stream's buffer, and flushing here lets a failed write, such as on
    // a full disk, reach the exit code.
    return std::fflush(file.get()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_sources FOLDER [SIDE]\n");
        return 2;
    }
    const std::string folder = argv[1];
    if (argc == 3) {
        const std::uint32_t side = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        // Text that is no number is read as 0 and refused here too; 100 is refused because it
        // leaves 36.
        if (side < 64 || side % 64 != 0) {
            std::fprintf(stderr, "make_sources: a side is a multiple of 64\n");
            return 2;
        }
        return write_noisy_rows(folder + "/noisy-" + argv[2] + ".png", side) ? 0 : 1;
    }
    // One generator serves the noisy picture and then the photo, so the photo's grain depends on
    // every draw made before it. Reordering the blocks or adding a draw changes the bytes of what
    // follows.
    std::mt19937 generator(2026);

    {
        const std::uint32_t n = 4096;
        std::vector<unsigned char> p(std::size_t{n} * n * 4);
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                noisy_pixel(x, y, n, generator(), &p[(std::size_t{y} * n + x) * 4]);
            }
        }
        if (!write_png(folder + "/noisy.png", n, n, true, p)) return 1;
    }
    {
        const std::uint32_t w = 6000, h = 4000;
        std::vector<unsigned char> p(std::size_t{w} * h * 3);
        std::normal_distribution<double> grain(0.0, 9.0);
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                unsigned char* q = &p[(std::size_t{y} * w + x) * 3];
                // The sky darkens from 200 at the top to about 80 at the bottom; the hills range
                // between 20 and 100.
                const double sky = 200 - 120.0 * y / h;
                const double hill = 60 + 40 * std::sin(x / 300.0) * std::cos(y / 250.0);
                // Rows count downwards, so the ground is what lies below a wavy horizon, between
                // rows 1700 and 2300.
                const bool ground = y > h / 2 + 300 * std::sin(x / 900.0);
                q[0] = clamp8((ground ? hill : sky * 0.6) + grain(generator));
                q[1] = clamp8((ground ? hill * 1.6 : sky * 0.8) + grain(generator));
                q[2] = clamp8((ground ? hill * 0.5 : sky) + grain(generator));
            }
        }
        if (!write_png(folder + "/photo.png", w, h, false, p)) return 1;
    }
    {
        const std::uint32_t n = 4096;
        // The zero fill is the transparent background: pixels that no shape covers are never
        // written.
        std::vector<unsigned char> p(std::size_t{n} * n * 4, 0);
        for (std::uint32_t y = 0; y < n; ++y) {
            for (std::uint32_t x = 0; x < n; ++x) {
                unsigned char* q = &p[(std::size_t{y} * n + x) * 4];
                // Subtracting a double keeps the offsets signed: x = 0 gives -2048, where unsigned
                // arithmetic would wrap.
                const double dx = x - 2048.0, dy = y - 2048.0;
                const double r = std::sqrt(dx * dx + dy * dy);
                if (r < 1800) {
                    const bool ring = r > 1500;
                    q[0] = ring ? 41 : 236;
                    q[1] = ring ? 128 : 240;
                    q[2] = ring ? 185 : 241;
                    q[3] = 255;
                }
                // Drawn after the disc so that it covers it. The bar's corners lie about 723 from
                // the centre, well inside the ring's inner edge at 1500.
                if (std::abs(dx) < 700 && std::abs(dy) < 180) {
                    q[0] = 231, q[1] = 76, q[2] = 60, q[3] = 255;
                }
            }
        }
        if (!write_png(folder + "/logo.png", n, n, true, p)) return 1;
    }
    return 0;
}
