// Telling a format by its first bytes. The exact signatures come first; SVG, a text format
// whose root element has to be found past an optional prolog, comes last.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

bool starts_with(std::span<const std::uint8_t> data, std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() &&
           std::memcmp(data.data() + at, prefix.data(), prefix.size()) == 0;
}

bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position just after `terminator` searched from `from`, or npos.
std::size_t after(std::string_view text, std::size_t from, std::string_view terminator) {
    const std::size_t at = text.find(terminator, from);
    return at == std::string_view::npos ? at : at + terminator.size();
}

// Skips a document type declaration, whose internal subset in brackets may hold '>'.
std::size_t after_doctype(std::string_view text, std::size_t from) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == '>' && depth <= 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// True when the first element of the XML text is <svg>, with or without a namespace prefix.
bool root_element_is_svg(std::string_view text) {
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size()) {
        if (is_blank(text[i])) {
            ++i;
        } else if (text.substr(i).starts_with("<?")) {
            i = after(text, i, "?>");
        } else if (text.substr(i).starts_with("<!--")) {
            i = after(text, i + 4, "-->");
        } else if (text.substr(i).starts_with("<!DOCTYPE")) {
            i = after_doctype(text, i);
        } else if (text[i] == '<') {
            const std::size_t end = text.find_first_of(" \t\r\n/>", i + 1);
            if (end == std::string_view::npos) return false;
            const std::string_view name = text.substr(i + 1, end - i - 1);
            return name == "svg" || name.ends_with(":svg");
        } else {
            return false;
        }
    }
    return false;
}

std::string_view as_text(std::span<const std::uint8_t> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The first bytes of a gzip stream inflated, enough to hold any sensible prolog.
std::vector<std::uint8_t> inflated_start(std::span<const std::uint8_t> data) {
    constexpr std::size_t wanted = 64 << 10;
    std::vector<std::uint8_t> out(wanted);
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(std::min<std::size_t>(data.size(), 1u << 30));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_SYNC_FLUSH);
    out.resize(status == Z_OK || status == Z_STREAM_END ? stream.total_out : 0);
    inflateEnd(&stream);
    return out;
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

bool looks_like_svg(std::span<const std::uint8_t> data) {
    if (starts_with(data, "\x1f\x8b\x08")) {
        const std::vector<std::uint8_t> start = inflated_start(data);
        return root_element_is_svg(as_text(start));
    }
    return root_element_is_svg(as_text(data));
}

std::string_view foreign_format_name(std::span<const std::uint8_t> data) {
    using namespace std::string_view_literals;
    if (starts_with(data, "II*\0"sv) || starts_with(data, "MM\0*"sv) ||
        starts_with(data, "II+\0"sv) || starts_with(data, "MM\0+"sv)) {
        return "TIFF";
    }
    // "BM" alone is too common a start of text; the size of the info header that follows is one
    // of a few values.
    if (starts_with(data, "BM") && data.size() >= 18) {
        const std::uint32_t info = data[14] | data[15] << 8 | data[16] << 16 | data[17] << 24;
        constexpr std::uint32_t infos[] = {12, 16, 40, 52, 56, 64, 108, 124};
        if (std::find(std::begin(infos), std::end(infos), info) != std::end(infos)) return "BMP";
    }
    if ((starts_with(data, "\0\0\1\0"sv) || starts_with(data, "\0\0\2\0"sv)) && data.size() >= 6 &&
        (data[4] | data[5]) != 0) {
        return "ICO";
    }
    if (starts_with(data, "ftyp", 4)) {
        for (std::string_view brand :
             {"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv, "heis"sv, "mif1"sv, "msf1"sv}) {
            if (starts_with(data, brand, 8)) return "HEIC";
        }
        if (starts_with(data, "avif", 8) || starts_with(data, "avis", 8)) return "AVIF";
    }
    if (starts_with(data, "8BPS")) return "PSD";
    if (starts_with(data, "\0\0\0\x0cjP  \r\n\x87\n"sv) || starts_with(data, "\xFF\x4F\xFF\x51")) {
        return "JPEG 2000";
    }
    if (starts_with(data, "\0\0\0\x0cJXL \r\n\x87\n"sv) || starts_with(data, "\xFF\x0A")) {
        return "JPEG XL";
    }
    if (starts_with(data, "%PDF-")) return "PDF";
    return {};
}

}  // namespace veskaro
