/*
 * Turns paths, names and size lists into text for messages and files, and text back into paths.
 * Text is taken as UTF-8: sequence_length judges a character's length by its first byte and
 * decode_at gives its code point, and trimming and escaping both step through text with this pair.
 * No state is kept between calls.
 */
#include "icon/naming.h"

#include <cstdint>

namespace veskaro {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence that starts with `lead`, 1 for anything that is not a lead byte.
std::size_t sequence_length(unsigned char lead) {
    // C0, C1 and F5 to FF start no UTF-8 sequence, so they count as one byte, as a lone
    // continuation byte (80 to BF) does.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

// Decodes the character at `pos`; an invalid sequence decodes as its first byte, which is never
// white space, so malformed text is left as it is.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[pos + k]); };
    if (length == 1 || pos + length > text.size()) return byte(0);
    // The lead byte keeps its low 5, 4 or 3 bits for length 2, 3 or 4, and each continuation byte
    // adds six: E3 80 80 gives 3, then 0xC0, then 0x3000.
    char32_t c = byte(0) & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return byte(0);
        c = (c << 6) | (byte(k) & 0x3F);
    }
    return c;
}

}  // namespace

std::string file_stem(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file_name.size()) {
        return std::string(file_name);
    }
    return std::string(file_name.substr(0, dot));
}

std::string trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = sequence_length(text[begin]);
        if (!is_white_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the lead, and cuts only a sequence that ends
        // exactly at `end`. For "a" and E3 80 80, `end` is 4, `start` goes from 3 to 1, and U+3000
        // is cut, leaving `end` at 1.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        const std::size_t length = sequence_length(text[start]);
        if (start + length != end || !is_white_space(decode_at(text, start, length))) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string icon_file_name(std::string_view raw_name) {
    std::string name = trim_white_space(raw_name);
    if (name.empty()) name = "output";
    return name + ".ico";
}

std::string escape_control_characters(std::string_view text) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        const std::size_t length = sequence_length(lead);
        // A sequence that is cut short has only its lead byte escaped, and scanning resumes at the
        // next byte: E2 80 at the end of the text gives \xE2\x80.
        bool whole = length > 1 && pos + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            whole = (static_cast<unsigned char>(text[pos + k]) & 0xC0) == 0x80;
        }
        if (lead >= 0x80 && !whole) {
            shown += {'\\', 'x', digits[lead >> 4], digits[lead & 15]};
            ++pos;
            continue;
        }
        const std::size_t count = lead < 0x80 ? 1 : length;
        const char32_t c = lead < 0x80 ? lead : decode_at(text, pos, count);
        if (c == '\n' || c == '\r' || c == '\t') {
            shown += {'\\', c == '\n' ? 'n' : c == '\r' ? 'r' : 't'};
        } else if (c < 0x20 || c == 0x7F) {
            shown += {'\\', 'x', digits[c >> 4], digits[c & 15]};
        } else if ((c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069)) {
            shown += "\\u";
            // Four digits suffice, since the largest character that comes here is U+2069.
            for (int shift = 12; shift >= 0; shift -= 4) shown += digits[(c >> shift) & 15];
        } else {
            shown.append(text.substr(pos, count));
        }
        pos += count;
    }
    return shown;
}

std::string sizes_text(std::span<const IconSize> sizes, std::string_view separator) {
    std::string text;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (k > 0) text += separator;
        text += std::to_string(sizes[k].width) + "×" + std::to_string(sizes[k].height);
    }
    return text;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    // char8_t marks the text as UTF-8; plain char would be read in the system's narrow encoding,
    // which on Windows need not be UTF-8.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace veskaro
