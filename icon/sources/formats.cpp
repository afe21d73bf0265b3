// The one table of picture formats: how each is recognised, how it is opened, and how dialogs
// and help texts name it. A row whose library is not part of the build keeps its sniffer, so
// such a picture is still recognised and the message can say that this build does not read it.
#include "icon/sources/formats.h"

#include <array>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

using namespace std::string_view_literals;

constexpr std::array png_patterns = {"*.png"sv};
constexpr std::array jpeg_patterns = {"*.jpg"sv, "*.jpeg"sv, "*.jpe"sv, "*.jfif"sv};
constexpr std::array webp_patterns = {"*.webp"sv};
constexpr std::array gif_patterns = {"*.gif"sv};
constexpr std::array ico_patterns = {"*.ico"sv};
constexpr std::array svg_patterns = {"*.svg"sv, "*.svgz"sv};

struct FormatRow {
    PictureFormat format;
    bool (*looks_like)(std::span<const std::uint8_t>);
    OpenedPicture (*open)(const SourceInput&);  // null when this build lacks the library
};

// In the order tried: exact signatures first, SVG last because it has to be parsed to be told.
constexpr std::array format_table = {
    FormatRow{{"PNG", "PNG图像", png_patterns}, looks_like_png, open_png},
    FormatRow{{"JPEG", "JPEG图像", jpeg_patterns},
              looks_like_jpeg,
#if VESKARO_HAVE_JPEG
              open_jpeg
#else
              nullptr
#endif
    },
    FormatRow{{"WebP", "WebP图像", webp_patterns},
              looks_like_webp,
#if VESKARO_HAVE_WEBP
              open_webp
#else
              nullptr
#endif
    },
    FormatRow{{"GIF", "GIF图像", gif_patterns},
              looks_like_gif,
#if VESKARO_HAVE_GIF
              open_gif
#else
              nullptr
#endif
    },
    // Read by hand, so always built; its PNG entries go through the PNG row's reader.
    FormatRow{{"ICO", "ICO图标", ico_patterns}, looks_like_ico, open_ico},
    FormatRow{{"SVG", "SVG矢量图", svg_patterns},
              looks_like_svg,
#if VESKARO_HAVE_SVG
              open_svg
#else
              nullptr
#endif
    },
};

}  // namespace

std::span<const PictureFormat> readable_picture_formats() {
    static const std::vector<PictureFormat> formats = [] {
        std::vector<PictureFormat> readable;
        for (const FormatRow& row : format_table) {
            if (row.open) readable.push_back(row.format);
        }
        return readable;
    }();
    return formats;
}

std::string readable_format_names(std::string_view separator) {
    std::string names;
    for (const PictureFormat& format : readable_picture_formats()) {
        if (!names.empty()) names += separator;
        names += format.name;
    }
    return names;
}

namespace {

// The row whose format `data` begins like, or none.
const FormatRow* row_of(std::span<const std::uint8_t> data) {
    for (const FormatRow& row : format_table) {
        if (row.looks_like(data)) return &row;
    }
    return nullptr;
}

}  // namespace

std::string_view format_of(std::span<const std::uint8_t> data) {
    if (const FormatRow* row = row_of(data)) return row->format.name;
    return foreign_format(data).name;
}

std::optional<Cause> unreadable_format_cause(std::span<const std::uint8_t> data) {
    if (const FormatRow* row = row_of(data)) {
        if (row->open) return std::nullopt;
        return not_built_cause(row->format.name, readable_format_names("、"));
    }
    const ForeignFormatName foreign = foreign_format(data);
    // A cursor looks like an icon and is named like one, so it gets a sentence that says why not.
    if (foreign.name == "CUR") return cursor_cause(readable_format_names("、"));
    return not_readable_cause(foreign.description, readable_format_names("、"));
}

namespace {

// The first bytes offered to the sniffers: every signature is in them, and an SVG document's
// first element nearly always. Where it is not, as many as it takes, growing fourfold, up to the
// largest document read.
constexpr std::size_t sniffed_bytes = std::size_t{64} << 10;

}  // namespace

OpenedPicture open_picture(PictureInput& input, const std::filesystem::path& base_file,
                           const SvgHelper& svg_helper) {
    const std::string& source_name = input.name();
    std::span<const std::uint8_t> start = input.view(0, sniffed_bytes);
    if (start.empty()) throw reading_failure(source_name, empty_file_cause());
    for (std::size_t wanted = sniffed_bytes; start.size() == wanted &&
                                             wanted < limits::svg_document_bytes &&
                                             sniff_svg(start) == SvgSniff::unknown;) {
        if (row_of(start) || !foreign_format(start).name.empty()) break;
        wanted = std::min(4 * wanted, limits::svg_document_bytes);
        start = input.view(0, wanted);
    }
    const Bytes sniffed(start.begin(), start.end());  // views of the input come and go
    if (std::optional<Cause> cause = unreadable_format_cause(sniffed)) {
        throw reading_failure(source_name, *cause);
    }
    const FormatRow& row = *row_of(sniffed);
    OpenedPicture picture = row.open({input, sniffed, source_name, base_file, svg_helper});
    picture.format = row.format.name;
    return picture;
}

OpenedPicture open_picture(std::span<const std::uint8_t> data, const std::string& source_name,
                           const std::filesystem::path& base_file, const SvgHelper& svg_helper) {
    auto input = std::make_shared<PictureInput>(data, source_name);
    OpenedPicture picture = open_picture(*input, base_file, svg_helper);
    picture.kept.push_back(std::move(input));
    return picture;
}

}  // namespace veskaro
