// What a job tells of the icon it made: a picture stretched, sizes enlarged, pictures drawn for
// sizes resampled, entries with no visible pixel; and nothing at all for a square picture large
// enough that shows at every size.
#include "icon/icon_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "icon/sources/picture_source.h"
#include "support/test_support.h"

namespace veskaro {
namespace {
namespace fs = std::filesystem;
using Kind = IconNote::Kind;

// A picture of `width` × `height` whose every pixel has the alpha `alpha`.
Bytes flat_png(std::uint32_t width, std::uint32_t height, std::uint8_t alpha) {
    RgbaImage image{width, height, Bytes(std::size_t{width} * height * 4, 0x80)};
    for (std::size_t k = 3; k < image.pixels.size(); k += 4) image.pixels[k] = alpha;
    return testing::write_rgba_png(image);
}

Bytes random_png(std::uint32_t width, std::uint32_t height) {
    return testing::write_rgba_png(testing::random_picture(width, height, width * 7 + height));
}

// Lines one pixel wide and faint, which resampling to a small size averages away.
Bytes hairlines_png() {
    RgbaImage image{256, 256, Bytes(256 * 256 * 4, 0)};
    for (std::uint32_t x = 0; x < 256; x += 64) {
        for (std::uint32_t y = 0; y < 256; ++y) image.pixels[(y * 256 + x) * 4 + 3] = 3;
    }
    return testing::write_rgba_png(image);
}

[[maybe_unused]] Bytes svg_document(const std::string& size_attributes) {
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' " + size_attributes +
                             "><rect x='1' y='1' width='6' height='2' fill='#29b'/></svg>";
    return Bytes(text.begin(), text.end());
}

struct NoteCase {
    std::string name;
    std::function<Bytes()> picture;
    std::vector<IconSize> sizes{ICON_SIZES.begin(), ICON_SIZES.end()};
    bool pad = false;
    std::vector<std::pair<IconSize, Bytes>> hand_drawn{};
    std::vector<std::pair<Kind, std::vector<IconSize>>> notes{};
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.name; }

const std::vector<IconSize> standard{ICON_SIZES.begin(), ICON_SIZES.end()};
constexpr IconSize s16{16, 16}, s32{32, 32}, s48{48, 48}, s64{64, 64}, s128{128, 128};

std::vector<NoteCase> note_cases() {
    std::vector<NoteCase> cases = {
        {"a square picture as large as the largest size", [] { return random_png(128, 128); }},
        {"a square picture larger", [] { return random_png(300, 300); }},
        {"wider than high, stretched and its height enlarged for 128",
         [] { return random_png(200, 100); },
         standard,
         false,
         {},
         {{Kind::stretched, standard}, {Kind::enlarged, {s128}}}},
        {"wider than high, padded to 200: nothing to tell", [] { return random_png(200, 100); },
         standard, true},
        {"padded to its longer side, 40, which is below three sizes",
         [] { return random_png(40, 10); },
         standard,
         true,
         {},
         {{Kind::enlarged, {s48, s64, s128}}}},
        {"16 pixels, enlarged to every larger size",
         [] { return random_png(16, 16); },
         standard,
         false,
         {},
         {{Kind::enlarged, {s32, s48, s64, s128}}}},
        {"as large as the largest of the sizes asked for",
         [] { return random_png(48, 48); },
         {s16, s48}},
        {"fully transparent",
         [] { return flat_png(130, 130, 0); },
         standard,
         false,
         {},
         {{Kind::invisible, standard}}},
        // Which of the middle sizes keep an alpha of 1 is the resampler's business; the entries
        // themselves are compared with the note in every case.
        {"hairlines, gone at 16 pixels",
         hairlines_png,
         {s16, s128},
         false,
         {},
         {{Kind::invisible, {s16}}}},
        {"pictures drawn for sizes: one transparent, one larger and resampled",
         [] { return random_png(128, 128); },
         standard,
         false,
         {{s16, flat_png(16, 16, 0)}, {s32, random_png(40, 40)}},
         {{Kind::hand_drawn_resampled, {s32}}, {Kind::invisible, {s16}}}},
        {"every size drawn for: the picture itself stretches none",
         [] { return random_png(20, 10); },
         {s16},
         false,
         {{s16, random_png(16, 16)}}},
    };
#if VESKARO_HAVE_SVG
    // A document is drawn at each size: never enlarged, stretched when it is not square.
    cases.push_back(
        {"a small square document", [] { return svg_document("width='8' height='8'"); }});
    cases.push_back({"a small wide document",
                     [] { return svg_document("width='8' height='4'"); },
                     standard,
                     false,
                     {},
                     {{Kind::stretched, standard}}});
    cases.push_back({"a small wide document, padded",
                     [] { return svg_document("viewBox='0 0 8 4'"); }, standard, true});
#endif
    return cases;
}

class Notes : public ::testing::TestWithParam<NoteCase> {};

TEST_P(Notes, TellWhatThePictureGaveAndNothingElse) {
    const NoteCase& c = GetParam();
    testing::TemporaryFolder folder;
    IconJob job{folder / "picture", folder / "icon.ico", c.sizes, testing::with_svg_helper()};
    job.options.pad_to_square = c.pad;
    testing::write_file(job.source, c.picture());
    for (const auto& [size, picture] : c.hand_drawn) {
        job.hand_drawn.push_back({size, folder / ("drawn " + std::to_string(size.width))});
        testing::write_file(job.hand_drawn.back().picture, picture);
    }

    const IconReport report = run_icon_job(job);

    std::vector<std::pair<Kind, std::vector<IconSize>>> told;
    for (const IconNote& note : report.notes) {
        told.emplace_back(note.kind, note.sizes);
        EXPECT_FALSE(note.text.empty());
    }
    EXPECT_EQ(told, c.notes);
    // The note names exactly the entries, as written, in which nothing shows.
    std::vector<IconSize> unseen;
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
        if (!has_visible_pixel(decode_picture(report.icon_data_pieces[k], "entry"))) {
            unseen.push_back(c.sizes[k]);
        }
    }
    const auto invisible = std::find_if(
        told.begin(), told.end(), [](const auto& note) { return note.first == Kind::invisible; });
    EXPECT_EQ(invisible == told.end() ? std::vector<IconSize>{} : invisible->second, unseen);
}

INSTANTIATE_TEST_SUITE_P(Cases, Notes, ::testing::ValuesIn(note_cases()),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace veskaro
