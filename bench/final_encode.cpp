// The final compression of an icon's PNG entries, compressor by compressor: for every entry of
// the icons given (each decoded, its filter ranked and its rows filtered as the encoder does),
// the bytes and the least processor time of a few runs for zlib at level 9 and libdeflate at
// levels 6 to 12, and what the ranking trial says of the picture (its length over the filtered
// rows'), by which the encoder chooses. Prints a Markdown table, then the totals by icon.
// Usage: final_encode ICON...
#include <spng.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon/png_encoder.h"

namespace {

using veskaro::Bytes;
using veskaro::RgbaImage;
namespace steps = veskaro::png_steps;

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The least processor time of five runs of `work`, in milliseconds.
double least_ms(const std::function<void()>& work) {
    double least = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        const double start = thread_seconds();
        work();
        least = std::min(least, thread_seconds() - start);
    }
    return least * 1e3;
}

RgbaImage decoded(const std::uint8_t* png, std::size_t length) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, png, length);
    spng_ihdr ihdr{};
    std::size_t size = 0;
    RgbaImage image;
    if (spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
        image.width = ihdr.width;
        image.height = ihdr.height;
        image.pixels.resize(size);
        spng_decode_image(ctx, image.pixels.data(), size, SPNG_FMT_RGBA8, 0);
    }
    spng_ctx_free(ctx);
    return image;
}

std::uint32_t u32le(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// `rows` as a zlib stream by zlib at `level`, with the strategy libspng takes for the filter
// choice (for filtered data, unless the rows are left unfiltered): the encoder's zlib streams.
Bytes zlib_compressed(std::span<const std::uint8_t> rows, int level, int filter_choice) {
    z_stream stream{};
    const int strategy = filter_choice == SPNG_FILTER_CHOICE_NONE ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    if (const int status = deflateInit2(&stream, level, Z_DEFLATED, 15, 8, strategy);
        status != Z_OK) {
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        throw std::logic_error("zlib takes no such level");
    }
    Bytes out;
    try {
        out.resize(deflateBound(&stream, rows.size()));
    } catch (...) {
        deflateEnd(&stream);
        throw;
    }
    stream.next_in = const_cast<std::uint8_t*>(rows.data());
    stream.avail_in = static_cast<uInt>(rows.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    if (status != Z_STREAM_END) throw std::logic_error("zlib's bound was too small");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int levels[] = {6, 9, 10, 11, 12};
    std::printf("| icon | side | trial / rows | zlib 9 |");
    for (int level : levels) std::printf(" libdeflate %d |", level);
    std::printf("\n|---|---|---|---|");
    for (std::size_t k = 0; k < std::size(levels); ++k) std::printf("---|");
    std::printf("\n");
    std::vector<std::string> totals;
    for (int arg = 1; arg < argc; ++arg) {
        std::ifstream file(argv[arg], std::ios::binary);
        const Bytes icon((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (icon.size() < 6) continue;
        const unsigned count = icon[4] | icon[5] << 8;
        std::vector<double> bytes(1 + std::size(levels)), ms(1 + std::size(levels));
        for (unsigned entry = 0; entry < count; ++entry) {
            const std::uint32_t length = u32le(icon, 6 + 16 * entry + 8);
            const std::uint32_t offset = u32le(icon, 6 + 16 * entry + 12);
            const RgbaImage image = decoded(&icon[offset], length);
            if (image.pixels.empty()) continue;
            std::size_t best_length = std::numeric_limits<std::size_t>::max();
            int best = 0;
            for (int choice : steps::filter_choices()) {
                const std::size_t trial = steps::trial_length(image, choice);
                if (trial < best_length) best_length = trial, best = choice;
            }
            const Bytes rows = steps::filtered_rows(image, best);
            std::printf("| %s | %u | %.3f |", argv[arg], image.width,
                        double(best_length) / double(rows.size()));
            std::size_t out = 0;
            ms[0] += least_ms([&] { out = zlib_compressed(rows, 9, best).size(); });
            bytes[0] += out;
            std::printf(" %zu, %.2f ms |", out, least_ms([&] { zlib_compressed(rows, 9, best); }));
            for (std::size_t k = 0; k < std::size(levels); ++k) {
                const double time =
                    least_ms([&] { out = steps::libdeflate_compressed(rows, levels[k]).size(); });
                bytes[k + 1] += out;
                ms[k + 1] += time;
                std::printf(" %zu, %.2f ms |", out, time);
            }
            std::printf("\n");
        }
        std::string total = std::string("| ") + argv[arg] + " | all | |";
        for (std::size_t k = 0; k < bytes.size(); ++k) {
            char cell[64];
            std::snprintf(cell, sizeof cell, " %.0f, %.1f ms |", bytes[k], ms[k]);
            total += cell;
        }
        totals.push_back(total);
    }
    for (const std::string& total : totals) std::printf("%s\n", total.c_str());
}
