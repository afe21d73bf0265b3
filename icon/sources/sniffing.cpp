// Telling a format by its first bytes. The exact signatures come first; SVG, a text format
// whose root element has to be found past an optional prolog, comes last.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "icon/limits.h"
#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() &&
           std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view as_text(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// --- SVG: the first element of an XML text, past its prolog -----------------------------------

// What the text shows of its first element: <svg>, something else, or nothing yet because the
// text ends first.
enum class Root { svg, other, unseen };

// Position just after `terminator` searched from `from`, or npos.
std::size_t after(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// Position just after a document type declaration that starts at `from`, or npos. Its quoted
// literals and its internal subset in brackets may hold '>'; the subset's comments and processing
// instructions may hold anything, a lone quote included, and are skipped whole.
std::size_t after_doctype(std::string_view text, std::size_t from) {
    bool in_subset = false;
    std::size_t i = from + std::string_view("<!DOCTYPE").size();
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest[0] == '"' || rest[0] == '\'') {
            i = after(text, i + 1, rest.substr(0, 1));
        } else if (in_subset && rest.starts_with("<!--")) {
            i = after(text, i + 4, "-->");
        } else if (in_subset && rest.starts_with("<?")) {
            i = after(text, i + 2, "?>");
        } else if (rest[0] == '[' || rest[0] == ']') {
            in_subset = rest[0] == '[';
            ++i;
        } else if (rest[0] == '>' && !in_subset) {
            return i + 1;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// The first element of the XML text, past an optional byte-order mark, XML declaration,
// comments, processing instructions and document type declaration: <svg>, with or without a
// namespace prefix, or not.
Root root_element(std::string_view text) {
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (is_blank(rest[0])) {
            ++i;
        } else if (rest.starts_with("<?")) {
            i = after(text, i, "?>");
        } else if (rest.starts_with("<!--")) {
            i = after(text, i + 4, "-->");
        } else if (rest.starts_with("<!DOCTYPE")) {
            i = after_doctype(text, i);
        } else if (rest[0] == '<') {
            const std::size_t end = rest.find_first_of(" \t\r\n/>", 1);
            if (end == std::string_view::npos) return Root::unseen;
            const std::string_view name = rest.substr(1, end - 1);
            return name == "svg" || name.ends_with(":svg") ? Root::svg : Root::other;
        } else {
            return Root::other;
        }
    }
    return Root::unseen;
}

// The first element of an XML document in UTF-8, or in UTF-16 of either byte order told by its
// byte-order mark (read as its ASCII characters, every other one standing as '?': markup and the
// names looked for are ASCII).
Root root_element(std::span<const std::uint8_t> data) {
    const bool little_endian = starts_with(data, "\xFF\xFE");
    if (!little_endian && !starts_with(data, "\xFE\xFF")) return root_element(as_text(data));
    std::string text(data.size() / 2 - 1, '\0');
    for (std::size_t k = 0; k < text.size(); ++k) {
        const std::uint8_t low = data[2 + 2 * k + (little_endian ? 0 : 1)];
        const std::uint8_t high = data[2 + 2 * k + (little_endian ? 1 : 0)];
        text[k] = high == 0 && low < 0x80 ? static_cast<char>(low) : '?';
    }
    return root_element(std::string_view(text));
}

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> data) {
    return starts_with(data, "\x89PNG\r\n\x1a\n");
}

bool looks_like_jpeg(std::span<const std::uint8_t> data) {
    return starts_with(data, "\xFF\xD8\xFF");
}

bool looks_like_webp(std::span<const std::uint8_t> data) {
    return starts_with(data, "RIFF") && starts_with(data, "WEBP", 8);
}

bool looks_like_gif(std::span<const std::uint8_t> data) {
    return starts_with(data, "GIF87a") || starts_with(data, "GIF89a");
}

SvgSniff sniff_svg(std::span<const std::uint8_t> data) {
    Root root = Root::unseen;
    if (!looks_like_gzip(data)) {
        root = root_element(data);
    } else {
        // Inflated only until the first element shows.
        const InflatedSvgz inflated = inflate_svgz(data, [](std::span<const std::uint8_t> text) {
            return root_element(text) != Root::unseen;
        });
        root = root_element(inflated.text);
    }
    return root == Root::svg     ? SvgSniff::svg
           : root == Root::other ? SvgSniff::other
                                 : SvgSniff::unknown;
}

bool looks_like_svg(std::span<const std::uint8_t> data) { return sniff_svg(data) == SvgSniff::svg; }

bool looks_like_gzip(std::span<const std::uint8_t> data) {
    return starts_with(data, "\x1f\x8b\x08");
}

InflatedSvgz inflate_svgz(std::span<const std::uint8_t> data,
                          const std::function<bool(std::span<const std::uint8_t>)>& enough) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    InflatedSvgz inflated;
    std::vector<std::uint8_t>& text = inflated.text;
    std::size_t wanted = 64 << 10;
    for (;;) {
        if (stream.avail_in == 0 && !data.empty()) {
            const std::size_t part = std::min<std::size_t>(data.size(), 1u << 30);
            stream.next_in = const_cast<Bytef*>(data.data());
            stream.avail_in = static_cast<uInt>(part);
            data = data.subspan(part);
        }
        const std::size_t have = text.size();
        text.resize(wanted);
        stream.next_out = text.data() + have;
        stream.avail_out = static_cast<uInt>(text.size() - have);
        const int status = inflate(&stream, Z_NO_FLUSH);
        text.resize(text.size() - stream.avail_out);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status == Z_STREAM_END) {
            inflated.end = InflatedSvgz::End::whole;
            return inflated;
        }
        // Z_BUF_ERROR: no progress was possible, so the input ended before the stream did.
        if (status != Z_OK && (status != Z_BUF_ERROR || stream.avail_out != 0)) {
            inflated.end = InflatedSvgz::End::damaged;
            inflated.library_text = stream.msg ? stream.msg : "incomplete gzip stream";
            return inflated;
        }
        if (enough && enough(text)) {
            inflated.end = InflatedSvgz::End::enough;
            return inflated;
        }
        if (text.size() >= limits::svg_document_bytes) {
            inflated.end = InflatedSvgz::End::too_long;
            return inflated;
        }
        if (text.size() == wanted) wanted = std::min(4 * wanted, limits::svg_document_bytes);
    }
}

namespace {

bool is_space(std::uint8_t c) { return is_blank(c) || c == '\f' || c == '\v'; }

// PBM, PGM and PPM ("P1" to "P6") begin with their magic number, white space and, perhaps after
// comments, the width; PAM ("P7") with its magic number on a line of its own.
bool looks_like_pnm(std::span<const std::uint8_t> data) {
    if (data.size() < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '7') return false;
    if (data[1] == '7') return data[2] == '\n';
    std::size_t i = 2;
    if (!is_space(data[i])) return false;
    while (i < data.size()) {
        if (is_space(data[i])) {
            ++i;
        } else if (data[i] == '#') {
            while (i < data.size() && data[i] != '\n') ++i;
        } else {
            return data[i] >= '0' && data[i] <= '9';
        }
    }
    return false;
}

// An XBM picture is C source: "#define NAME_width W" first.
bool looks_like_xbm(std::span<const std::uint8_t> data) {
    if (!starts_with(data, "#define ")) return false;
    const std::string_view text = as_text(data.first(std::min<std::size_t>(data.size(), 256)));
    const std::string_view line = text.substr(0, text.find('\n'));
    return line.find("_width ") != std::string_view::npos;
}

struct ForeignFormat {
    ForeignFormatName name;
    bool (*looks_like)(std::span<const std::uint8_t>);
};

using namespace std::string_view_literals;

bool looks_like_tiff(std::span<const std::uint8_t> data) {
    return starts_with(data, "II*\0"sv) || starts_with(data, "MM\0*"sv) ||
           starts_with(data, "II+\0"sv) || starts_with(data, "MM\0+"sv);
}

// "BM" alone is too common a start of text; the size of the info header that follows is one of
// a few values.
bool looks_like_bmp(std::span<const std::uint8_t> data) {
    if (!starts_with(data, "BM") || data.size() < 18) return false;
    const std::uint32_t info = data[14] | data[15] << 8 | data[16] << 16 | data[17] << 24;
    constexpr std::uint32_t infos[] = {12, 16, 40, 52, 56, 64, 108, 124};
    return std::find(std::begin(infos), std::end(infos), info) != std::end(infos);
}

// An icon or cursor directory: reserved 0, its type, and a count that is not 0.
bool looks_like_icon_directory(std::span<const std::uint8_t> data, std::uint8_t type) {
    return data.size() >= 6 && data[0] == 0 && data[1] == 0 && data[2] == type && data[3] == 0 &&
           (data[4] | data[5]) != 0;
}

bool has_brand(std::span<const std::uint8_t> data, std::initializer_list<std::string_view> brands) {
    if (!starts_with(data, "ftyp", 4)) return false;
    return std::any_of(brands.begin(), brands.end(),
                       [&](std::string_view brand) { return starts_with(data, brand, 8); });
}

}  // namespace

bool looks_like_ico(std::span<const std::uint8_t> data) {
    return looks_like_icon_directory(data, 1);
}

namespace {

// Each with the words its message names it by.
constexpr ForeignFormat foreign_formats[] = {
    {{"TIFF", "TIFF文件"}, looks_like_tiff},
    {{"BMP", "BMP文件"}, looks_like_bmp},
    {{"CUR", "Windows光标文件（CUR）"},
     [](auto data) { return looks_like_icon_directory(data, 2); }},
    {{"ANI", "Windows动画光标文件（ANI）"},
     [](auto data) { return starts_with(data, "RIFF") && starts_with(data, "ACON", 8); }},
    {{"ICNS", "苹果图标文件（ICNS）"}, [](auto data) { return starts_with(data, "icns"); }},
    {{"HEIC", "HEIC文件"},
     [](auto data) {
         return has_brand(data, {"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv, "heis"sv,
                                 "mif1"sv, "msf1"sv});
     }},
    {{"AVIF", "AVIF文件"},
     [](auto data) {
         return has_brand(data, {"avif"sv, "avis"sv});
     }},
    {{"PSD", "PSD文件"}, [](auto data) { return starts_with(data, "8BPS"); }},
    {{"JPEG 2000", "JPEG 2000文件"},
     [](auto data) {
         return starts_with(data, "\0\0\0\x0cjP  \r\n\x87\n"sv) ||
                starts_with(data, "\xFF\x4F\xFF\x51");
     }},
    {{"JPEG XL", "JPEG XL文件"},
     [](auto data) {
         return starts_with(data, "\0\0\0\x0cJXL \r\n\x87\n"sv) || starts_with(data, "\xFF\x0A");
     }},
    {{"PDF", "PDF文件"}, [](auto data) { return starts_with(data, "%PDF-"); }},
    {{"PNM", "PNM图像文件（PBM/PGM/PPM/PAM）"}, looks_like_pnm},
    {{"XPM", "XPM图像文件"}, [](auto data) { return starts_with(data, "/* XPM */"); }},
    {{"XBM", "XBM图像文件"}, looks_like_xbm},
};

}  // namespace

ForeignFormatName foreign_format(std::span<const std::uint8_t> data) {
    for (const ForeignFormat& format : foreign_formats) {
        if (format.looks_like(data)) return format.name;
    }
    return {};
}

}  // namespace veskaro
