// Between the format table (formats.cpp) and the files that read each format; private to
// icon/sources. Each format's file holds everything about it (its library, its quirks, its
// limits) except its sniffer: the sniffers live together in sniffing.cpp, because a build
// without a format's library must still recognise that format to say so.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "icon/picture_input.h"
#include "icon/sources/picture_source.h"
#include "icon/svg_helper.h"

namespace veskaro {

struct SourceInput {
    PictureInput& file;                   // read as the reader asks
    std::span<const std::uint8_t> start;  // the file's first bytes, as sniffed
    const std::string& source_name;
    const std::filesystem::path& base_file;  // empty when the data came from no file
    const SvgHelper& svg_helper;             // what draws an SVG document
};

// Sniffers: true when `data` begins the way the format does. Pure functions of the first bytes,
// safe on an empty span, allocating nothing, calling no library; except looks_like_svg, which
// must parse the start of a text and inflates the start of a gzip stream to find it.
bool looks_like_png(std::span<const std::uint8_t> data);
bool looks_like_jpeg(std::span<const std::uint8_t> data);
bool looks_like_webp(std::span<const std::uint8_t> data);
bool looks_like_gif(std::span<const std::uint8_t> data);
bool looks_like_ico(std::span<const std::uint8_t> data);
bool looks_like_svg(std::span<const std::uint8_t> data);  // SVG text, or SVGZ
// Whether the first bytes of a file, `data`, show an SVG document: unknown when they end before
// its first element does.
enum class SvgSniff { svg, other, unknown };
SvgSniff sniff_svg(std::span<const std::uint8_t> data);
bool looks_like_gzip(std::span<const std::uint8_t> data);

// The text of an SVGZ document (a gzip stream), inflated in growing steps until `enough` says
// that the text so far is enough or the whole document is out, and never beyond
// limits::svg_document_bytes: the one inflater that sniffing (which needs only the first
// element) and the SVG source (which needs the whole) share. Throws std::bad_alloc.
struct InflatedSvgz {
    enum class End { whole, enough, too_long, damaged };
    End end = End::whole;
    std::vector<std::uint8_t> text;
    std::string library_text;  // zlib's words, when damaged
};
InflatedSvgz inflate_svgz(std::span<const std::uint8_t> data,
                          const std::function<bool(std::span<const std::uint8_t>)>& enough = {});

// A picture format this program does not read: its name ("ICNS") and how messages call it
// ("苹果图标文件（ICNS）").
struct ForeignFormatName {
    std::string_view name;
    std::string_view description;
};

// The format this program does not read that `data` begins like, or empty names.
ForeignFormatName foreign_format(std::span<const std::uint8_t> data);

// Openers, each in its format's file and built only with its library: the header step of
// open_picture. Each throws IconError as open_picture says.
OpenedPicture open_png(const SourceInput& input);
OpenedPicture open_jpeg(const SourceInput& input);
OpenedPicture open_webp(const SourceInput& input);
OpenedPicture open_gif(const SourceInput& input);
OpenedPicture open_ico(const SourceInput& input);
OpenedPicture open_svg(const SourceInput& input);

}  // namespace veskaro
