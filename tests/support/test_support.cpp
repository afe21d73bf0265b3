/*
 * Makes the inputs that tests feed to the icon code and reads back what comes out. Pictures come
 * from a seeded generator, and PNG files are assembled chunk by chunk: rows are packed and, if
 * asked, interlaced, then compressed with zlib and wrapped with length and CRC. Two further
 * functions edit a finished PNG by walking its chunks to the image data. The rest handles
 * temporary folders, whole files, little-endian numbers, error messages and the SVG helper
 * setting. The PNG writer does not check that layout, rows and palette agree, so callers must pass
 * matching ones.
 */
#include "support/test_support.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "icon/naming.h"

namespace veskaro::testing {
namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
    std::random_device seed;
    path_ = fs::temp_directory_path() / ("veskaro-test-" + std::to_string(seed()));
    fs::create_directories(path_);
}

// A test may have taken away the folder's own permissions, which would keep its entries from being
// deleted, so the owner's are added back first. Both calls report into an error code, so a failed
// removal does not throw out of the destructor.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

fs::path TemporaryFolder::operator/(const std::string& name) const {
    return path_ / path_from_utf8(name);
}

// The same arguments give the same picture with one standard library. Another library may give a
// different one, since the standard leaves the algorithm of uniform_int_distribution open.
RgbaImage random_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                         std::uint32_t transparent_border) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    RgbaImage picture{width, height, Bytes(std::size_t{width} * height * 4)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &picture.pixels[(std::size_t{y} * width + x) * 4];
            // All four bytes are drawn for border pixels too, so changing the border width leaves
            // the colours for a given seed as they were.
            for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint8_t>(byte(generator));
            // The border is added to x rather than subtracted from the width, which would wrap
            // around for a border wider than the picture. With width 10 and border 2, columns 0,
            // 1, 8 and 9 are transparent.
            const bool border = x < transparent_border || y < transparent_border ||
                                x + transparent_border >= width || y + transparent_border >= height;
            if (border) p[3] = 0;
        }
    }
    return picture;
}

namespace {

void put_u32_be(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((value >> shift) & 0xff);
}

// The length counts the data alone, while the CRC covers type and data but not the length. `type`
// must have at least four characters.
void put_chunk(Bytes& out, const char* type, const std::vector<std::uint8_t>& data) {
    put_u32_be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + type_at, static_cast<uInt>(4 + data.size()));
    put_u32_be(out, static_cast<std::uint32_t>(crc));
}

// Samples per pixel by PNG colour type: grey (0) and palette index (3) have one, grey with alpha
// (4) two, RGB (2) three, and RGBA (6) falls to the default.
int channels_of(std::uint8_t color_type) {
    switch (color_type) {
        case 0:
        case 3:
            return 1;
        case 4:
            return 2;
        case 2:
            return 3;
        default:
            return 4;
    }
}

// The `bits` bits of pixel `x` in a packed row, most significant first.
std::uint32_t pixel_bits(const std::uint8_t* row, std::size_t x, std::size_t bits) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < bits; ++k) {
        const std::size_t bit = x * bits + k;
        // With 2 bits per pixel and a first byte of 10110100, pixel 1 covers bits 2 and 3 and
        // gives 3.
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return value;
}

// Filter type 0 before each row; for Adam7, the seven reduced images one after another.
Bytes filtered_rows(std::uint32_t width, std::uint32_t height, PngLayout layout,
                    const std::vector<std::uint8_t>& raw) {
    const std::size_t bits =
        static_cast<std::size_t>(channels_of(layout.color_type)) * layout.bit_depth;
    // Rows start on a byte boundary, so the size is rounded up: 5 pixels of 2 bits are 10 bits and
    // take 2 bytes.
    const std::size_t row_bytes = (width * bits + 7) / 8;
    Bytes out;
    if (!layout.interlaced) {
        for (std::uint32_t y = 0; y < height; ++y) {
            out.push_back(0);
            out.insert(out.end(), raw.begin() + y * row_bytes, raw.begin() + (y + 1) * row_bytes);
        }
        return out;
    }
    // First column and row of each Adam7 pass, and the steps between its pixels. `raw` stays in
    // plain row order; the passes only pick from it.
    constexpr int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    constexpr int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < 7; ++pass) {
        // A pass without columns must add nothing, not even filter bytes: a picture 4 pixels wide
        // has no second pass, which starts at column 4. A pass without rows needs no check, as its
        // loop does not run.
        if (static_cast<std::uint32_t>(x0[pass]) >= width) continue;
        for (std::uint32_t y = y0[pass]; y < height; y += dy[pass]) {
            out.push_back(0);
            const std::uint8_t* row = raw.data() + y * row_bytes;
            if (bits % 8 == 0) {
                for (std::uint32_t x = x0[pass]; x < width; x += dx[pass]) {
                    // Pixels of whole bytes are copied directly: at 48 bits, pixel 2 is bytes 12
                    // to 17.
                    out.insert(out.end(), row + x * bits / 8, row + (x + 1) * bits / 8);
                }
                continue;
            }
            std::uint32_t packed = 0;  // pixels of fewer than 8 bits waiting to fill a byte
            std::size_t waiting = 0;
            for (std::uint32_t x = x0[pass]; x < width; x += dx[pass]) {
                packed = packed << bits | pixel_bits(row, x, bits);
                // Bits already written stay in the upper part of `packed`; the cast to one byte
                // cuts them off.
                for (waiting += bits; waiting >= 8; waiting -= 8) {
                    out.push_back(static_cast<std::uint8_t>(packed >> (waiting - 8)));
                }
            }
            // The last byte of a row is filled with zeros on the right: 2-bit pixels 1, 2 and 3
            // leave 011011 waiting, written as 01101100.
            if (waiting > 0) out.push_back(static_cast<std::uint8_t>(packed << (8 - waiting)));
        }
    }
    return out;
}

Bytes zlib_compressed(const Bytes& bytes) {
    // compressBound gives the largest size the result can have. The variable tells compress the
    // room available and comes back holding the length used, to which the buffer is then cut.
    uLongf packed_length = compressBound(static_cast<uLong>(bytes.size()));
    Bytes packed(packed_length);
    if (compress(packed.data(), &packed_length, bytes.data(), static_cast<uLong>(bytes.size())) !=
        Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    packed.resize(packed_length);
    return packed;
}

}  // namespace

Bytes write_png(std::uint32_t width, std::uint32_t height, PngLayout layout,
                const std::vector<std::uint8_t>& raw, const std::vector<std::uint8_t>& palette,
                const std::vector<std::uint8_t>& transparency,
                const std::vector<std::uint8_t>& icc_profile) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_u32_be(ihdr, width);
    put_u32_be(ihdr, height);
    ihdr.insert(ihdr.end(), {layout.bit_depth, layout.color_type, 0, 0,
                             static_cast<std::uint8_t>(layout.interlaced ? 1 : 0)});
    put_chunk(out, "IHDR", ihdr);
    // The order of the chunks matters: PNG wants iCCP before PLTE, PLTE before tRNS, and all of
    // them before IDAT.
    if (!icc_profile.empty()) {
        Bytes iccp = {'t', 'e', 's', 't', 0, 0};  // name, then compression method 0
        const Bytes packed = zlib_compressed(icc_profile);
        iccp.insert(iccp.end(), packed.begin(), packed.end());
        put_chunk(out, "iCCP", iccp);
    }
    if (!palette.empty()) put_chunk(out, "PLTE", palette);
    if (!transparency.empty()) put_chunk(out, "tRNS", transparency);
    put_chunk(out, "IDAT", zlib_compressed(filtered_rows(width, height, layout, raw)));
    put_chunk(out, "IEND", {});
    return out;
}

Bytes with_png_chunk(const Bytes& png, std::string_view type, const Bytes& data) {
    std::size_t at = 8;
    while (at + 8 <= png.size() && !std::equal(&png[at + 4], &png[at + 8], "IDAT")) {
        // A chunk takes 12 bytes besides its data: 4 each for length, type and CRC. From offset 8,
        // IHDR with its 13 bytes of data leads to offset 33.
        at +=
            12 + (std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    }
    Bytes chunk;
    put_chunk(chunk, std::string(type).c_str(), data);
    Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
    return out;
}

// `png` must contain an IDAT chunk, as the search has no other end, and `bytes` must be above zero
// for the splitting loop to advance.
Bytes with_image_data_split(const Bytes& png, std::size_t bytes) {
    std::size_t at = 8;
    const auto length_at = [&](std::size_t chunk) {
        return std::size_t{png[chunk]} << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 |
               png[chunk + 3];
    };
    while (!std::equal(&png[at + 4], &png[at + 8], "IDAT")) at += 12 + length_at(at);
    Bytes out(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(at));
    const std::size_t length = length_at(at);
    // Each piece becomes a chunk with its own CRC: 10 bytes split by 4 give chunks of 4, 4 and 2.
    // Decoders join consecutive IDAT data into one zlib stream, so the cuts may fall anywhere.
    for (std::size_t done = 0; done < length; done += bytes) {
        const auto data = png.begin() + static_cast<std::ptrdiff_t>(at + 8 + done);
        put_chunk(out, "IDAT",
                  Bytes(data, data + static_cast<std::ptrdiff_t>(std::min(bytes, length - done))));
    }
    out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length), png.end());
    return out;
}

bool begins_with_png_signature(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size is tested first, since std::equal would read past the end of a shorter input.
    return bytes.size() >= 8 &&
           std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

Bytes write_rgba_png(const RgbaImage& picture) {
    // The empty layout means its defaults, 8-bit RGBA without interlacing, which is how the
    // picture's pixels already lie.
    return write_png(picture.width, picture.height, {}, picture.pixels);
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here too, because the stream is then already in a
    // failed state.
    if (!out) throw std::runtime_error("cannot write " + path_to_utf8(path));
}

Bytes content_of(std::size_t length, std::uint8_t seed) {
    Bytes bytes(length);
    // Values wrap at 256, so seed 250 gives 250, 1, 8. Contents of two different seeds differ at
    // every position.
    for (std::size_t k = 0; k < length; ++k) bytes[k] = static_cast<std::uint8_t>(seed + k * 7);
    return bytes;
}

// Only IconError is caught; an exception of another type passes on to the caller.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const IconError& error) {
        return error.what();
    }
    return "";
}

std::string message_of(const std::optional<IconError>& refusal) {
    return refusal ? refusal->what() : "";
}

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened gives empty bytes, not an exception.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian: bytes 0x34 0x12 give 0x1234. at() throws std::out_of_range when the offset runs
// past the end.
std::uint32_t read_u16(const Bytes& bytes, std::size_t offset) {
    return bytes.at(offset) | (bytes.at(offset + 1) << 8);
}

std::uint32_t read_u32(const Bytes& bytes, std::size_t offset) {
    return read_u16(bytes, offset) | (read_u16(bytes, offset + 2) << 16);
}

SvgHelper svg_helper() {
#ifdef VESKARO_SVG_HELPER_PROGRAM
    return {.program = VESKARO_SVG_HELPER_PROGRAM};
#else
    return {};
#endif
}

EncodeOptions with_svg_helper(EncodeOptions options) {
    // Replaces a helper already set in `options`; the other settings are kept.
    options.svg_helper = svg_helper();
    return options;
}

}  // namespace veskaro::testing

namespace veskaro {

// GoogleTest finds this function through the namespace of its argument, so it must stand in
// veskaro, beside IconError, and not in the testing namespace.
void PrintTo(IconError::Kind kind, std::ostream* out) {
    using Kind = IconError::Kind;
    // Without a default case, compilers that check enum switches can point out a kind missing
    // here; a value without a name is printed as its number after the switch.
    switch (kind) {
        case Kind::other:
            *out << "other";
            return;
        case Kind::usage:
            *out << "usage";
            return;
        case Kind::output_is_a_source:
            *out << "output_is_a_source";
            return;
        case Kind::output_is_the_source_icon:
            *out << "output_is_the_source_icon";
            return;
        case Kind::output_not_an_icon:
            *out << "output_not_an_icon";
            return;
        case Kind::output_not_writable:
            *out << "output_not_writable";
            return;
        case Kind::source_missing:
            *out << "source_missing";
            return;
        case Kind::source_unreadable:
            *out << "source_unreadable";
            return;
        case Kind::source_damaged:
            *out << "source_damaged";
            return;
        case Kind::source_not_supported:
            *out << "source_not_supported";
            return;
        case Kind::source_too_large:
            *out << "source_too_large";
            return;
        case Kind::out_of_memory:
            *out << "out_of_memory";
            return;
        case Kind::hand_drawn_too_small:
            *out << "hand_drawn_too_small";
            return;
        case Kind::svg_not_drawn:
            *out << "svg_not_drawn";
            return;
        case Kind::svg_helper_failed:
            *out << "svg_helper_failed";
            return;
        case Kind::writing_failed:
            *out << "writing_failed";
            return;
        case Kind::set_conflict:
            *out << "set_conflict";
            return;
    }
    *out << "kind " << static_cast<int>(kind);
}

}  // namespace veskaro
