// Windows icon files (ICO), read by hand: no library reads them all. Each entry is either a PNG
// stream (read by the PNG source) or a BMP without its file header: a BITMAPINFOHEADER (or one
// of its longer successors) whose height counts the colour rows and the AND mask together, an
// optional palette, the colour rows bottom to top (1, 4 or 8 bits through the palette, 24 or 32
// bits as BGR or BGRA), then the mask (1 bit a pixel, 1 transparent). The entry's own data tells
// its size, never the directory (whose 0 stands for 256, and which real icons get wrong). As
// Windows does, a 32-bit entry whose alpha is 0 everywhere has no alpha at all: its mask says
// what is transparent. An index beyond the palette is black, as in GIF.
//
// The picture of a whole icon is its largest entry (most pixels, then most colours, then first
// in the directory); entries at the icon's own sizes are given whole by icon_entries_at.
//
// Damage: a directory or entry that reaches beyond the file, an entry that is neither PNG nor a
// BMP of a depth read here, or a BMP whose rows or mask the entry cannot hold fails the whole
// icon, even when the entry would not be used: an icon is small, and a file half damaged should
// be mended rather than half read. A 32-bit entry without a mask is read (its alpha suffices).
//
// Memory: the icon's bytes, up to the end of its last entry (icons are small; one whose entries
// reach beyond limits::whole_picture_bytes is refused before they are read), and nothing beyond.
// The directory is read entry by entry, a BMP entry's rows straight from those bytes, and a PNG
// entry through the PNG source with its own bounds; only the entries chosen are decoded.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "icon/limits.h"
#include "icon/memory_failure.h"
#include "icon/messages.h"
#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

constexpr std::string_view format_name = "ICO";
constexpr std::size_t directory_entry_bytes = 16;
constexpr std::size_t info_header_bytes = 40;

std::uint32_t u16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return data[at] | data[at + 1] << 8;
}

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return u16_at(data, at) | std::uint32_t{u16_at(data, at + 2)} << 16;
}

// PNG's own numbers are big-endian.
std::uint32_t big_endian_u32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return std::uint32_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
}

// One entry of the directory, as its own data describes it.
struct Entry {
    std::span<const std::uint8_t> data;
    bool png = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t colour_bits = 0;  // bits a pixel: what "the most colours" compares
    // BMP entries only.
    std::uint32_t bits = 0;
    std::uint32_t palette_entries = 0;
    std::size_t palette_at = 0;
    std::size_t rows_at = 0;
    std::size_t row_bytes = 0;
    std::size_t mask_row_bytes = 0;
    bool has_mask = false;
};

[[noreturn]] void damaged(const std::string& name, std::string_view why) {
    throw reading_failure(name, damaged_cause(format_name, why));
}

// The bits a PNG pixel has, from its header's bit depth and colour type.
std::uint32_t png_colour_bits(std::span<const std::uint8_t> data) {
    const std::uint32_t depth = data[24];
    switch (data[25]) {
        case 2:
            return 3 * depth;
        case 4:
            return 2 * depth;
        case 6:
            return 4 * depth;
        default:
            return depth;  // grey, palette
    }
}

Entry read_bmp_header(std::span<const std::uint8_t> data, const std::string& name) {
    if (data.size() < info_header_bytes) damaged(name, "图标中的BMP图像头不完整");
    const std::uint32_t header = u32_at(data, 0);
    const auto width = static_cast<std::int32_t>(u32_at(data, 4));
    const auto doubled = static_cast<std::int32_t>(u32_at(data, 8));
    Entry entry;
    entry.data = data;
    entry.bits = u16_at(data, 14);
    const std::uint32_t compression = u32_at(data, 16);
    if (header < info_header_bytes || header > data.size()) {
        damaged(name, "图标中的BMP图像头不完整");
    }
    constexpr std::array read_bits = {1u, 4u, 8u, 24u, 32u};
    if (std::find(read_bits.begin(), read_bits.end(), entry.bits) == read_bits.end() ||
        compression != 0) {
        damaged(name,
                "图标中有本程序不能读取的BMP图像（" + std::to_string(entry.bits) + "位或压缩的）");
    }
    if (width <= 0 || doubled <= 1) throw reading_failure(name, empty_picture_cause(format_name));
    entry.width = static_cast<std::uint32_t>(width);
    entry.height = static_cast<std::uint32_t>(doubled) / 2;
    entry.colour_bits = entry.bits;
    if (entry.bits <= 8) {
        const std::uint32_t used = u32_at(data, 32);
        entry.palette_entries = used == 0 || used > (1u << entry.bits) ? 1u << entry.bits : used;
    }
    entry.palette_at = header;
    entry.rows_at = header + std::size_t{entry.palette_entries} * 4;
    entry.row_bytes = (std::uint64_t{entry.width} * entry.bits + 31) / 32 * 4;
    entry.mask_row_bytes = (std::uint64_t{entry.width} + 31) / 32 * 4;
    // The rows, then the mask: every size counted in 64 bits, so no header can wrap them.
    const std::uint64_t rows_end = entry.rows_at + std::uint64_t{entry.row_bytes} * entry.height;
    const std::uint64_t mask_end = rows_end + std::uint64_t{entry.mask_row_bytes} * entry.height;
    entry.has_mask = mask_end <= data.size();
    if (rows_end > data.size() || (!entry.has_mask && entry.bits != 32)) {
        throw reading_failure(name, ended_early_cause(format_name));
    }
    return entry;
}

// Every entry of the icon in `data`, in directory order, each checked against the file.
std::vector<Entry> read_directory(std::span<const std::uint8_t> data, const std::string& name) {
    const std::size_t count = u16_at(data, 4);
    if (data.size() < 6 + directory_entry_bytes * count) damaged(name, "图标的目录不完整");
    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = 6 + directory_entry_bytes * k;
        const std::uint64_t bytes = u32_at(data, at + 8), offset = u32_at(data, at + 12);
        if (offset + bytes > data.size() || bytes == 0) damaged(name, "图标中的图像超出了文件");
        const auto entry_data = data.subspan(offset, bytes);
        if (looks_like_png(entry_data)) {
            if (entry_data.size() < 33) throw reading_failure(name, ended_early_cause("PNG"));
            Entry entry;
            entry.data = entry_data;
            entry.png = true;
            entry.width = big_endian_u32_at(entry_data, 16);
            entry.height = big_endian_u32_at(entry_data, 20);
            entry.colour_bits = png_colour_bits(entry_data);
            entries.push_back(entry);
        } else {
            entries.push_back(read_bmp_header(entry_data, name));
        }
    }
    if (entries.empty()) throw reading_failure(name, no_image_cause(format_name));
    return entries;
}

// Whether `a` is chosen before `b` among entries of one size: more colours, else the earlier.
bool more_colours(const Entry& a, const Entry& b) { return a.colour_bits > b.colour_bits; }

// The rows of a BMP entry, top to bottom, as straight RGBA.
class BmpEntrySource : public RasterSource {
  public:
    explicit BmpEntrySource(const Entry& entry) : entry_(entry) {
        // Windows takes a 32-bit picture whose alpha is 0 everywhere as one without alpha.
        if (entry_.bits == 32) {
            alpha_from_mask_ = true;
            for (std::uint32_t row = 0; row < entry_.height && alpha_from_mask_; ++row) {
                const std::uint8_t* bgra =
                    entry_.data.data() + entry_.rows_at + std::size_t{row} * entry_.row_bytes;
                for (std::uint32_t x = 0; x < entry_.width; ++x) {
                    if (bgra[4 * x + 3] != 0) {
                        alpha_from_mask_ = false;
                        break;
                    }
                }
            }
        }
    }

    std::uint32_t width() const override { return entry_.width; }
    std::uint32_t height() const override { return entry_.height; }

    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override {
        const std::uint32_t count = std::min(max_rows, entry_.height - next_row_);
        for (std::uint32_t k = 0; k < count; ++k, ++next_row_) {
            convert_row(entry_.height - 1 - next_row_, out + std::size_t{k} * entry_.width * 4);
        }
        return count;
    }

  private:
    void convert_row(std::uint32_t stored_row, std::uint8_t* out) const {
        const std::uint8_t* row =
            entry_.data.data() + entry_.rows_at + std::size_t{stored_row} * entry_.row_bytes;
        const std::uint8_t* mask = entry_.has_mask
                                       ? entry_.data.data() + entry_.rows_at +
                                             entry_.row_bytes * entry_.height +
                                             std::size_t{stored_row} * entry_.mask_row_bytes
                                       : nullptr;
        for (std::uint32_t x = 0; x < entry_.width; ++x, out += 4) {
            const bool masked = mask && (mask[x / 8] >> (7 - x % 8) & 1);
            std::uint8_t alpha = masked ? 0 : 255;
            const std::uint8_t* bgr = nullptr;
            if (entry_.bits == 32) {
                bgr = row + 4 * x;
                if (!alpha_from_mask_) alpha = bgr[3];
            } else if (entry_.bits == 24) {
                bgr = row + 3 * x;
            } else {
                const std::uint32_t per_byte = 8 / entry_.bits;
                const std::uint32_t shift = 8 - entry_.bits * (x % per_byte + 1);
                const std::uint32_t index = row[x / per_byte] >> shift & ((1u << entry_.bits) - 1);
                static constexpr std::uint8_t black[3] = {0, 0, 0};
                bgr = index < entry_.palette_entries
                          ? entry_.data.data() + entry_.palette_at + std::size_t{index} * 4
                          : black;
            }
            out[0] = bgr[2];
            out[1] = bgr[1];
            out[2] = bgr[0];
            out[3] = alpha;
        }
    }

    Entry entry_;
    bool alpha_from_mask_ = false;
    std::uint32_t next_row_ = 0;
};

// The bytes of the icon that `file` reads, up to the end of its last entry: what follows is never
// read. A directory cut short is left to read_directory to tell.
std::shared_ptr<const Bytes> icon_bytes(PictureInput& file) {
    const std::string& name = file.name();
    const std::span<const std::uint8_t> head = file.view(0, 6);
    if (head.size() < 6) damaged(name, "图标的目录不完整");
    const std::size_t directory_end = 6 + directory_entry_bytes * u16_at(head, 4);
    Bytes directory(directory_end);
    directory.resize(file.read(0, directory));
    std::uint64_t end = directory.size();
    for (std::size_t at = 6; at + directory_entry_bytes <= directory.size();
         at += directory_entry_bytes) {
        end = std::max(end, std::uint64_t{u32_at(directory, at + 8)} + u32_at(directory, at + 12));
    }
    if (const std::optional<std::uint64_t> known = file.known_length()) {
        end = std::min(end, *known);  // an entry beyond the file is damage, told from the bytes
    }
    if (end > limits::whole_picture_bytes) throw reading_failure(name, out_of_memory_cause());
    // Read in growing steps, so that a stream that ends early costs only what it held.
    auto bytes = std::make_shared<Bytes>(std::move(directory));
    while (bytes->size() < end) {
        const std::size_t had = bytes->size();
        const std::size_t step = std::max<std::size_t>(had, std::size_t{1} << 20);
        bytes->resize(static_cast<std::size_t>(std::min<std::uint64_t>(end, had + step)));
        const std::size_t read = file.read(had, std::span(*bytes).subspan(had));
        bytes->resize(had + read);
        if (read == 0) break;
    }
    return bytes;
}

// An entry opened as a picture of its own, which keeps the icon's bytes while it is read.
OpenedPicture open_entry(const Entry& entry, const std::shared_ptr<const Bytes>& icon,
                         const std::string& source_name, const SvgHelper& svg_helper) {
    struct Held {
        std::shared_ptr<const Bytes> icon;
        PictureInput input;
    };
    auto held = std::make_shared<Held>(Held{icon, PictureInput(entry.data, source_name)});
    OpenedPicture picture;
    if (entry.png) {
        const std::filesystem::path none;
        picture = open_png({held->input, entry.data, source_name, none, svg_helper});
        picture.format = "PNG";
    } else {
        picture.format = format_name;
        picture.raster = std::make_unique<BmpEntrySource>(entry);
        picture.picture_bytes = entry.data.size();
    }
    picture.kept.push_back(std::move(held));
    return picture;
}

}  // namespace

OpenedPicture open_ico(const SourceInput& input) {
    const std::shared_ptr<const Bytes> icon = icon_bytes(input.file);
    const std::vector<Entry> entries = read_directory(*icon, input.source_name);
    const Entry* largest = &entries.front();
    for (const Entry& entry : entries) {
        const std::uint64_t pixels = std::uint64_t{entry.width} * entry.height;
        const std::uint64_t largest_pixels = std::uint64_t{largest->width} * largest->height;
        if (pixels > largest_pixels ||
            (pixels == largest_pixels && more_colours(entry, *largest))) {
            largest = &entry;
        }
    }
    return open_entry(*largest, icon, input.source_name, input.svg_helper);
}

std::vector<RgbaImage> icon_entries_at(PictureInput& input, std::span<const IconSize> sizes) {
    const std::string& source_name = input.name();
    return on_memory_failure(
        [&] {
            const std::shared_ptr<const Bytes> icon = icon_bytes(input);
            const std::vector<Entry> entries = read_directory(*icon, source_name);
            const SvgHelper no_helper;
            std::vector<RgbaImage> images(sizes.size());
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                const Entry* best = nullptr;
                for (const Entry& entry : entries) {
                    if (entry.width != sizes[k].width || entry.height != sizes[k].height) continue;
                    if (!best || more_colours(entry, *best)) best = &entry;
                }
                if (!best) continue;
                const OpenedPicture picture = open_entry(*best, icon, source_name, no_helper);
                check_bounds(*picture.raster, picture.picture_bytes, false, source_name);
                RgbaImage& image = images[k];
                image = {best->width, best->height,
                         Bytes(std::size_t{best->width} * best->height * 4)};
                read_exact_rows(picture, source_name, image.pixels.data(), image.height);
            }
            return images;
        },
        [&](const Cause& cause) { return reading_failure(source_name, cause); });
}

std::vector<RgbaImage> icon_entries_at(std::span<const std::uint8_t> data,
                                       const std::string& source_name,
                                       std::span<const IconSize> sizes) {
    PictureInput input(data, source_name);
    return icon_entries_at(input, sizes);
}

}  // namespace veskaro
