#include "icon/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "icon/resampler_weights.h"
#include "support/test_support.h"

namespace veskaro {
namespace {

// The filter written out plainly in double precision, independently of the code under test.
double reference_kernel(double x) {
    if (std::abs(x) >= 3) return 0;
    // The formula would be 0 / 0 here; 1 is its limit.
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    // The product goes negative between 1 and 2: at 1.5 it is about -0.21 * 0.64 = -0.135. Results
    // can therefore fall below 0 or rise above 255, which is why they are clamped later.
    return std::sin(px) / px * (std::sin(px / 3) / (px / 3));
}

// Weights of all source pixels for output pixel i along one axis, adding up to 1. Positions are
// pixel centres in source units: going from 6 to 2 pixels, s is 3 and output 0 is centred at 1.5,
// exactly on source pixel 1.
std::vector<double> reference_weights(std::uint32_t in, std::uint32_t out, std::uint32_t i) {
    const double s = static_cast<double>(in) / out;
    // When shrinking, the kernel is stretched by the ratio so that every source pixel contributes;
    // when enlarging it keeps its natural width of three source pixels to each side.
    const double f = std::max(s, 1.0);
    const double c = (i + 0.5) * s;
    std::vector<double> w(in);
    double sum = 0;
    for (std::uint32_t j = 0; j < in; ++j) sum += w[j] = reference_kernel((j + 0.5 - c) / f);
    // Near a border part of the kernel lies outside the picture. Dividing by the sum of what
    // remains keeps the brightness there, and gives a one-pixel source the weight 1 at every
    // output position.
    for (double& v : w) v /= sum;
    return w;
}

// Premultiplied double-precision result: R·A, G·A, B·A, A per pixel.
std::vector<double> reference_resample(const RgbaImage& in, IconSize size) {
    // The horizontal pass keeps all source rows and has the output width. Its values stay
    // unrounded, so the vertical pass adds no rounding error of its own.
    std::vector<double> across(std::size_t{in.height} * size.width * 4, 0.0);
    for (std::uint32_t x = 0; x < size.width; ++x) {
        const std::vector<double> w = reference_weights(in.width, size.width, x);
        for (std::uint32_t y = 0; y < in.height; ++y) {
            for (std::uint32_t j = 0; j < in.width; ++j) {
                const std::uint8_t* p = &in.pixels[(std::size_t{y} * in.width + j) * 4];
                for (int c = 0; c < 4; ++c) {
                    // Colour is multiplied by alpha on the 0..255 scale, so it reaches 255 * 255
                    // while alpha stays within 255. Dividing the filtered colour by the filtered
                    // alpha then leads straight back to 0..255.
                    const double v = c == 3 ? p[3] : double(p[c]) * p[3];
                    across[(std::size_t{y} * size.width + x) * 4 + c] += w[j] * v;
                }
            }
        }
    }
    std::vector<double> result(std::size_t{size.width} * size.height * 4, 0.0);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const std::vector<double> w = reference_weights(in.height, size.height, y);
        for (std::uint32_t k = 0; k < in.height; ++k) {
            for (std::size_t v = 0; v < std::size_t{size.width} * 4; ++v) {
                result[std::size_t{y} * size.width * 4 + v] +=
                    w[k] * across[std::size_t{k} * size.width * 4 + v];
            }
        }
    }
    return result;
}

double clamp_255(double v) { return std::clamp(v, 0.0, 255.0); }

// How far a result lies from the exact one, channel by channel, in levels.
struct Deviation {
    double alpha = 0;           // alpha, everywhere
    double straight = 0;        // straight colour, where alpha is at least 32
    double over_black = 0;      // colour composited over black, everywhere
    std::size_t differing = 0;  // pixels not exactly equal to the rounded exact result
};

Deviation deviation_from_reference(const RgbaImage& source, const RgbaImage& actual) {
    // The size is taken from the result under test, so a wrong size is not noticed here; the
    // caller has to compare it with the requested one.
    const IconSize size{actual.width, actual.height};
    const std::vector<double> exact = reference_resample(source, size);
    Deviation worst;
    for (std::size_t p = 0; p < std::size_t{size.width} * size.height; ++p) {
        const double alpha = exact[4 * p + 3];
        const double alpha8 = std::round(clamp_255(alpha));
        const double got_alpha = actual.pixels[4 * p + 3];
        worst.alpha = std::max(worst.alpha, std::abs(got_alpha - alpha8));
        bool same = got_alpha == alpha8;
        for (int c = 0; c < 3; ++c) {
            // A pixel whose alpha rounds to 0 is expected to be black, which also avoids dividing
            // by almost nothing. The divisor is the unclamped alpha, since colour and alpha
            // overshoot together: 52000 / 260 gives 200, whereas dividing by 255 would give about
            // 204.
            const double straight = alpha8 == 0 ? 0 : clamp_255(exact[4 * p + c] / alpha);
            const double got = actual.pixels[4 * p + c];
            // Fainter pixels are judged by the composited error alone, which shrinks with alpha: a
            // colour 10 levels off at alpha 20 counts as 10 * 20 / 255, or about 0.8 of a level.
            if (got_alpha >= 32) {
                worst.straight = std::max(worst.straight, std::abs(got - straight));
            }
            worst.over_black = std::max(
                worst.over_black, std::abs(got * got_alpha - straight * clamp_255(alpha)) / 255);
            same = same && got == std::round(straight);
        }
        worst.differing += same ? 0 : 1;
    }
    return worst;
}

// Every pixel within one level of the exact result: alpha, straight colour where it shows, and
// colour as shown over black.
void expect_within_one_level(const Deviation& deviation) {
    EXPECT_LE(deviation.alpha, 1.0);
    EXPECT_LE(deviation.straight, 1.0);
    EXPECT_LE(deviation.over_black, 1.0);
}

// ... and nearly all of them exactly equal.
void expect_matches_reference(const RgbaImage& source, const RgbaImage& actual) {
    const Deviation deviation = deviation_from_reference(source, actual);
    expect_within_one_level(deviation);
    // One pixel in a hundred, plus one, may differ by rounding: 3 of 256 at 16x16 and 164 of 16384
    // at 128x128.
    EXPECT_LE(deviation.differing, std::size_t{actual.width} * actual.height / 100 + 1);
}

struct ResampleCase {
    std::string name;
    friend void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.name; }
    std::uint32_t width, height, border;
    std::vector<IconSize> sizes;
};

class AgainstReference : public ::testing::TestWithParam<ResampleCase> {};

TEST_P(AgainstReference, EveryPixelWithinOneLevel) {
    const ResampleCase& param = GetParam();
    const RgbaImage source = testing::random_picture(param.width, param.height, 42, param.border);
    const std::vector<RgbaImage> results = resample_lanczos(source, param.sizes);
    // Has to stop the test on a mismatch, because the loop indexes the requested sizes by the
    // number of results.
    ASSERT_EQ(results.size(), param.sizes.size());
    for (std::size_t s = 0; s < results.size(); ++s) {
        SCOPED_TRACE(std::to_string(param.sizes[s].width) + "x" +
                     std::to_string(param.sizes[s].height));
        EXPECT_EQ(results[s].width, param.sizes[s].width);
        EXPECT_EQ(results[s].height, param.sizes[s].height);
        expect_matches_reference(source, results[s]);
    }
}

// Some cases treat the two axes differently. 20x300 to 64x64 enlarges the width while it shrinks
// the height, and 16x40 to 16x16 has ratio 1 across, where the kernel is zero at every
// neighbouring centre and each column keeps its own values.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgainstReference,
    ::testing::Values(ResampleCase{"Down", 301, 257, 0, {{16, 16}, {48, 48}, {128, 128}}},
                      ResampleCase{
                          "DownWithTransparentEdges", 97, 83, 9, {{16, 16}, {32, 32}, {64, 64}}},
                      ResampleCase{"Up", 5, 7, 0, {{16, 16}, {128, 128}}},
                      ResampleCase{"NonSquare", 200, 100, 0, {{16, 16}, {48, 48}}},
                      ResampleCase{"OnePixel", 1, 1, 0, {{16, 16}, {128, 128}}},
                      ResampleCase{"OneAxisUnchanged", 16, 40, 2, {{16, 16}, {32, 13}}},
                      ResampleCase{"UpAndDown", 20, 300, 0, {{64, 64}}}),
    [](const auto& info) { return info.param.name; });

// Every ratio: each source side from 1 to 40 to every icon size, the ratios 2, 3, 5 and 7 up and
// down, odd over odd (where an output centre falls exactly on a source centre), non-square and
// one-pixel-thin pictures; with random, binary and faint alpha.
enum class Content { random, binary_alpha, low_alpha };

// Only the alpha bytes of the random picture are changed, so pixels that become fully transparent
// keep their colour, which must not leak into the result. The faint kind has alpha from 0 to 39,
// on both sides of the limit of 32 used for straight colour.
RgbaImage picture_of(Content content, std::uint32_t width, std::uint32_t height,
                     std::uint32_t seed) {
    RgbaImage picture = testing::random_picture(width, height, seed);
    for (std::size_t p = 3; p < picture.pixels.size(); p += 4) {
        std::uint8_t& alpha = picture.pixels[p];
        if (content == Content::binary_alpha) alpha = alpha < 128 ? 0 : 255;
        if (content == Content::low_alpha) alpha = alpha % 40;
    }
    return picture;
}

struct RatioCase {
    std::uint32_t width, height;
    std::vector<IconSize> sizes;
};

std::vector<RatioCase> ratio_cases() {
    std::vector<RatioCase> cases;
    const std::vector<IconSize> icon_sizes(ICON_SIZES.begin(), ICON_SIZES.end());
    for (std::uint32_t side = 1; side <= 40; ++side) cases.push_back({side, side, icon_sizes});
    // Each pair is run both ways, for example 5x5 to 15x15 and back down. In 15 to 5, output pixel
    // 1 is centred at 1.5 * 3 = 4.5, which is the centre of source pixel 4.
    for (std::uint32_t ratio : {2u, 3u, 5u, 7u}) {
        for (std::uint32_t side = 1; side <= 9; ++side) {
            cases.push_back({side, side, {{side * ratio, side * ratio}}});
            cases.push_back({side * ratio, side * ratio, {{side, side}}});
        }
    }
    // The non-square pictures mix ratios that are not whole numbers: 24x80 to 40x112 is 5/3 across
    // and 7/5 down.
    cases.push_back({8, 24, {{24, 72}, {40, 40}}});
    cases.push_back({24, 80, {{40, 112}, {112, 40}}});
    cases.push_back({80, 16, {{112, 48}}});
    cases.push_back({1, 37, {{16, 16}, {1, 111}, {3, 5}}});
    cases.push_back({37, 1, {{48, 48}, {111, 1}, {5, 3}}});
    return cases;
}

TEST(Resampler, WithinOneLevelOfTheExactResultAtEveryRatio) {
    for (Content content : {Content::random, Content::binary_alpha, Content::low_alpha}) {
        for (const RatioCase& c : ratio_cases()) {
            const RgbaImage source =
                picture_of(content, c.width, c.height, c.width * 41 + c.height);
            const std::vector<RgbaImage> results = resample_lanczos(source, c.sizes);
            for (std::size_t s = 0; s < results.size(); ++s) {
                SCOPED_TRACE(::testing::Message()
                             << "content " << static_cast<int>(content) << ", " << c.width << "x"
                             << c.height << " to " << c.sizes[s].width << "x" << c.sizes[s].height);
                // Only the one-level bound applies here; the share of pixels that must be exact is
                // left to the cases above.
                expect_within_one_level(deviation_from_reference(source, results[s]));
            }
        }
    }
}

// A flat half-transparent picture stays flat at every ratio: the rows of an enlargement whose
// centres fall on source centres are not left short of source rows.
TEST(Resampler, FlatPicturesStayFlat) {
    for (std::uint32_t side : {8u, 16u, 24u, 80u}) {
        RgbaImage source{side, side, Bytes(std::size_t{side} * side * 4)};
        for (std::size_t p = 0; p < source.pixels.size(); p += 4) {
            source.pixels[p] = 200;
            source.pixels[p + 1] = 100;
            source.pixels[p + 2] = 50;
            source.pixels[p + 3] = 128;
        }
        // Since the weights add up to 1, a flat picture must come out unchanged. An output row
        // that missed part of its source rows would show as an alpha below 128.
        for (const RgbaImage& image : resample_lanczos(source, ICON_SIZES)) {
            for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
                ASSERT_EQ(image.pixels[p + 3], 128) << side << " to " << image.width;
                ASSERT_EQ(image.pixels[p], 200) << side << " to " << image.width;
            }
        }
    }
}

// The portable inner loops and the fastest this processor has give the same bytes, so an icon is
// the same on every machine.
TEST(Resampler, EveryBuildOfTheInnerLoopsGivesTheSameBytes) {
    // Without a second build of the loops the comparison would only set the portable one against
    // itself.
    if (!fastest_kernels_differ_from_portable()) {
        GTEST_SKIP() << "this build or processor has only the portable inner loops";
    }
    for (std::uint32_t seed = 0; seed < 24; ++seed) {
        // The widths run from 5 to 534 in steps of 23 and cover every remainder modulo 16, so a
        // loop that handles up to 16 pixels at a time meets each possible leftover.
        const std::uint32_t side = 5 + seed * 23;
        const RgbaImage source = testing::random_picture(side, side + seed % 5, seed, seed % 3);
        const std::vector<RgbaImage> fastest =
            resample_lanczos(source, ICON_SIZES, ResamplerKernels::fastest);
        const std::vector<RgbaImage> portable =
            resample_lanczos(source, ICON_SIZES, ResamplerKernels::portable);
        for (std::size_t s = 0; s < ICON_SIZES.size(); ++s) {
            EXPECT_EQ(fastest[s].pixels, portable[s].pixels) << side << ", size " << s;
        }
    }
}

// Rows arriving in bands of any height, on any number of workers, give the same pixels.
TEST(Resampler, ResultsDoNotDependOnThreadsOrBands) {
    const RgbaImage source = testing::random_picture(123, 77, 11, 3);
    const std::vector<IconSize> sizes{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    const std::vector<RgbaImage> expected = resample_lanczos(source, sizes);
    for (unsigned threads : {StreamingResampler::no_workers, 1u, 2u, 5u}) {
        for (std::uint32_t band : {1u, 2u, 7u, 77u}) {
            StreamingResampler resampler(source.width, source.height, sizes, threads);
            for (std::uint32_t y = 0; y < source.height; y += band) {
                const std::uint32_t count = std::min(band, source.height - y);
                resampler.add_rows(std::shared_ptr<const std::uint8_t>(std::shared_ptr<void>(),
                                                                       &source.pixels[y * 123 * 4]),
                                   count);
            }
            const std::vector<RgbaImage> results = resampler.finish();
            for (std::size_t s = 0; s < sizes.size(); ++s) {
                EXPECT_EQ(results[s].pixels, expected[s].pixels)
                    << threads << " threads, bands of " << band << ", size " << s;
            }
        }
    }
}

// Weights are shared between the sizes and pictures that need the same ones, kept after their
// users only while small: whatever was kept before, and by however many threads at once, each
// pair of sides finds its own weights or none.
TEST(Resampler, SharedWeightsAreThoseOfTheirSides) {
    // Small ones; the largest a side has (16384 → 16, 400 kB); the same sides in both orders;
    // and enough of them to push the first ones out.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sides{
        {1024, 16}, {16, 1024}, {1024, 32}, {1023, 16}, {16384, 16}, {16384, 256}, {5, 3}, {3, 5}};
    for (std::uint32_t in = 4000; in < 4040; ++in) sides.emplace_back(in, 256);
    const auto same = [](const AxisWeights& a, const AxisWeights& b) {
        return a.first == b.first && a.count == b.count && a.weights == b.weights &&
               a.stride == b.stride;
    };
    SharedWeights<AxisWeights> shared;
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0), lost(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                for (std::size_t k = 0; k < sides.size(); ++k) {
                    const auto [in, out] = sides[(k * (t + 1)) % sides.size()];
                    std::shared_ptr<const AxisWeights> weights = shared.find(in, out);
                    if (!weights) {
                        weights = std::make_shared<AxisWeights>(compute_axis_weights(in, out));
                        shared.keep(in, out, weights);
                        // Held here, so found by anyone, whatever their size.
                        if (!shared.find(in, out)) ++lost[t];
                    }
                    if (!same(*weights, compute_axis_weights(in, out))) ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(wrong.size(), 0));
    EXPECT_EQ(lost, std::vector<int>(lost.size(), 0));
    // Weights are found while held, and once no longer held, kept only while the others kept
    // since leave room: a dozen of the largest push them out.
    auto held = std::make_shared<const AxisWeights>(compute_axis_weights(16383, 16));
    shared.keep(16383, 16, held);
    EXPECT_EQ(shared.find(16383, 16), held);
    held.reset();
    for (std::uint32_t in = 16000; in < 16012; ++in) {
        shared.keep(in, 16, std::make_shared<const AxisWeights>(compute_axis_weights(in, 16)));
    }
    EXPECT_EQ(shared.find(16383, 16), nullptr);
    EXPECT_NE(shared.find(16011, 16), nullptr);
}

// The picture's own size gives back its pixels, with no colour under alpha 0, as at every size.
TEST(Resampler, SameSizeGivesBackTheSourcePixels) {
    const RgbaImage source = testing::random_picture(16, 16, 3, 4);
    const std::vector<IconSize> sizes{{16, 16}, {32, 32}};
    const std::vector<RgbaImage> results = resample_lanczos(source, sizes);
    Bytes expected = source.pixels;
    for (std::size_t p = 0; p < expected.size(); p += 4) {
        if (expected[p + 3] == 0) expected[p] = expected[p + 1] = expected[p + 2] = 0;
    }
    // Compares the 16x16 result, which was made in the same call as an enlargement to 32x32.
    EXPECT_EQ(results[0].pixels, expected);
}

// An opaque red disc on transparent black: edge pixels get partial alpha, never a darker red.
TEST(Resampler, TransparentPixelsLendNoColourToEdges) {
    RgbaImage source{100, 100, Bytes(100 * 100 * 4, 0)};
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The disc covers 11 to 89 on both axes, so a transparent margin surrounds it and its
            // whole outline is tested.
            if ((x - 50) * (x - 50) + (y - 50) * (y - 50) < 40 * 40) {
                std::uint8_t* p = &source.pixels[(y * 100 + x) * 4];
                p[0] = 255;
                p[3] = 255;
            }
        }
    }
    const std::vector<IconSize> sizes{{16, 16}, {128, 128}};
    for (const RgbaImage& image : resample_lanczos(source, sizes)) {
        std::size_t partial = 0;
        for (std::size_t p = 0; p < image.pixels.size(); p += 4) {
            const std::uint8_t* px = &image.pixels[p];
            if (px[3] == 0) {
                EXPECT_EQ(px[0] + px[1] + px[2], 0);
            } else {
                // Red times alpha is 255 * alpha everywhere, so the ratio after filtering is 255
                // however little alpha is left. Averaging plain colour would make a half-covered
                // edge pixel about half as red.
                EXPECT_EQ(px[0], 255);
                EXPECT_EQ(px[1] + px[2], 0);
                partial += px[3] < 255;
            }
        }
        // Makes sure partly transparent edge pixels did occur; otherwise the colour checks would
        // have seen only full ones.
        EXPECT_GT(partial, 0u);
    }
}

// Each call pairs one unusable argument with a valid one, so the exception can be put down to the
// former. A single zero side is enough to make a size invalid.
TEST(Resampler, RefusesEmptyPicturesAndZeroSizes) {
    const std::vector<IconSize> zero{{0, 16}};
    const std::vector<IconSize> fine{{16, 16}};
    EXPECT_THROW(resample_lanczos(testing::random_picture(4, 4, 1), zero), std::invalid_argument);
    EXPECT_THROW(resample_lanczos(RgbaImage{}, fine), std::invalid_argument);
}

}  // namespace
}  // namespace veskaro
