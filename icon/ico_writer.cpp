/*
 * Serialises pictures into the Windows icon container, little-endian and byte by byte, so the
 * result does not depend on the host's byte order. The put functions append fields to a growing
 * buffer, and both the BMP entry and the directory are built from them. The directory step checks
 * its input and assigns offsets; the in-memory, file and standard output routes all start from it
 * and then append the entries in the same order, which the offsets rely on. Entries are copied or
 * passed on as opaque bytes, so BMP entries work wherever a name says PNG.
 */
#include "icon/ico_writer.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "icon/safe_write.h"

namespace veskaro {
namespace {

constexpr std::size_t header_length = 6;
constexpr std::size_t entry_length = 16;

void put_u8(Bytes& out, std::uint64_t value) { out.push_back(static_cast<std::uint8_t>(value)); }

// Low byte first: 0x0102 becomes 02 01. Bits above the sixteenth are dropped silently, so range
// checks belong to the caller.
void put_u16(Bytes& out, std::uint64_t value) {
    put_u8(out, value & 0xff);
    put_u8(out, (value >> 8) & 0xff);
}

void put_u32(Bytes& out, std::uint64_t value) {
    put_u16(out, value & 0xffff);
    put_u16(out, (value >> 16) & 0xffff);
}

// The directory stores 256 and more as 0.
std::uint64_t dimension_field(std::uint32_t pixels) { return pixels < 256 ? pixels : 0; }

// The header and directory, then every PNG stream, as the parts of one file.
std::vector<std::span<const std::uint8_t>> file_parts(const Bytes& directory,
                                                      std::span<const Bytes> icon_data_pieces) {
    // The spans view the caller's buffers without copying, so the directory and the entries must
    // outlive the returned list.
    std::vector<std::span<const std::uint8_t>> parts{directory};
    for (const Bytes& png_stream : icon_data_pieces) parts.emplace_back(png_stream);
    return parts;
}

std::uint64_t file_length(const Bytes& directory, std::span<const Bytes> icon_data_pieces) {
    std::uint64_t length = directory.size();
    for (const Bytes& png_stream : icon_data_pieces) length += png_stream.size();
    return length;
}

}  // namespace

Bytes icon_bmp_entry(const RgbaImage& image) {
    // Mask rows hold one bit per pixel, padded to a multiple of 4 bytes: width 48 gives 79 / 32 =
    // 2 words, so 8 bytes although 6 would hold the bits.
    const std::size_t mask_row_bytes = (std::size_t{image.width} + 31) / 32 * 4;
    Bytes out;
    out.reserve(40 + std::size_t{image.width} * image.height * 4 + mask_row_bytes * image.height);
    put_u32(out, 40);  // header size: BITMAPINFOHEADER
    put_u32(out, image.width);
    put_u32(out, std::uint64_t{image.height} * 2);  // the colour rows and the mask
    put_u16(out, 1);                                // planes
    put_u16(out, 32);                               // bits per pixel
    put_u32(out, 0);                                // BI_RGB
    put_u32(out, 0);                                // image size, which BI_RGB may leave out
    put_u32(out, 0);                                // horizontal resolution
    put_u32(out, 0);                                // vertical resolution
    put_u32(out, 0);                                // colours used
    put_u32(out, 0);                                // colours important
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
    };
    // The test reads y before decrementing it, so the body sees height - 1 down to 0, and the
    // unsigned counter ends the loop without a wrapped value being used.
    for (std::uint32_t y = image.height; y-- > 0;) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* rgba = pixel(x, y);
            const bool clear = rgba[3] == 0;
            put_u8(out, clear ? 0 : rgba[2]);
            put_u8(out, clear ? 0 : rgba[1]);
            put_u8(out, clear ? 0 : rgba[0]);
            put_u8(out, rgba[3]);
        }
    }
    for (std::uint32_t y = image.height; y-- > 0;) {
        Bytes row(mask_row_bytes, 0);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1. Padding bits
            // stay 0 from the row's initialisation.
            if (pixel(x, y)[3] == 0) row[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes ico_header_and_directory(std::span<const IconSize> sizes,
                               std::span<const Bytes> icon_data_pieces) {
    // The loop below indexes both spans with one counter, so unequal counts must stop here.
    if (sizes.size() != icon_data_pieces.size()) {
        throw std::invalid_argument("an icon of " + std::to_string(sizes.size()) +
                                    " sizes needs as many PNG streams, not " +
                                    std::to_string(icon_data_pieces.size()));
    }
    // The count field has 16 bits; 65536 would be stored as 0.
    if (sizes.size() > std::numeric_limits<std::uint16_t>::max()) {
        throw std::invalid_argument("an icon file holds at most 65535 PNG streams");
    }

    Bytes out;
    out.reserve(header_length + entry_length * sizes.size());
    put_u16(out, 0);             // reserved
    put_u16(out, 1);             // type: icon
    put_u16(out, sizes.size());  // image count

    std::uint64_t current_data_offset = header_length + entry_length * sizes.size();
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::uint64_t byte_count = icon_data_pieces[k].size();
        // The sum is taken in 64 bits so that it can exceed the limit and be noticed. Bounding the
        // entry's end also bounds its offset and length, so both fit their 32-bit fields.
        if (current_data_offset + byte_count > std::numeric_limits<std::uint32_t>::max()) {
            throw std::invalid_argument("an icon file cannot be larger than 4 GiB");
        }
        put_u8(out, dimension_field(sizes[k].width));
        put_u8(out, dimension_field(sizes[k].height));
        put_u8(out, 0);    // colour count
        put_u8(out, 0);    // reserved
        put_u16(out, 1);   // colour planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, byte_count);
        put_u32(out, current_data_offset);
        // With two entries of 1000 and 2000 bytes, the offsets are 38 and 1038.
        current_data_offset += byte_count;
    }
    return out;
}

Bytes build_ico(std::span<const IconSize> sizes, std::span<const Bytes> icon_data_pieces) {
    Bytes file = ico_header_and_directory(sizes, icon_data_pieces);
    for (const Bytes& png_stream : icon_data_pieces) {
        file.insert(file.end(), png_stream.begin(), png_stream.end());
    }
    return file;
}

std::uint64_t write_ico_file(const std::filesystem::path& output_path,
                             std::span<const IconSize> sizes,
                             std::span<const Bytes> icon_data_pieces) {
    const Bytes directory = ico_header_and_directory(sizes, icon_data_pieces);
    // The parts refer to the local directory, which therefore has to live until this call returns.
    replace_file(output_path, file_parts(directory, icon_data_pieces));
    return file_length(directory, icon_data_pieces);
}

std::uint64_t write_ico_to_standard_output(std::span<const IconSize> sizes,
                                           std::span<const Bytes> icon_data_pieces) {
    // Built first, so that a rejected input throws before any byte reaches the output.
    const Bytes directory = ico_header_and_directory(sizes, icon_data_pieces);
    write_standard_output(file_parts(directory, icon_data_pieces));
    return file_length(directory, icon_data_pieces);
}

}  // namespace veskaro
