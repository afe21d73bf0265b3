/*
 * Pins the named lists of icon sizes and the limits on a list of sizes. The first test fixes the
 * sets' order, names and contents, then finds each set again by its name. The second gives the
 * size check lists at its limits, then lists that break one rule each and must be refused as usage
 * errors.
 */
#include "icon/size_sets.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace veskaro {
namespace {

std::vector<std::uint32_t> sides(std::span<const IconSize> sizes) {
    std::vector<std::uint32_t> sides;
    for (const IconSize& size : sizes) {
        EXPECT_EQ(size.width, size.height);
        sides.push_back(size.width);
    }
    return sides;
}

TEST(SizeSets, NameTheStandardSizesFirstThenThoseWindowsShows) {
    const auto sets = size_sets();
    // Stops the test here on a wrong count, since the lines below index up to sets[2].
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].name, "standard");
    EXPECT_TRUE(std::equal(sets[0].sizes.begin(), sets[0].sizes.end(), ICON_SIZES.begin(),
                           ICON_SIZES.end()));
    EXPECT_EQ(sets[1].name, "with-256");
    EXPECT_EQ(sides(sets[1].sizes), (std::vector<std::uint32_t>{16, 32, 48, 64, 128, 256}));
    EXPECT_EQ(sets[2].name, "windows");
    EXPECT_EQ(sides(sets[2].sizes),
              (std::vector<std::uint32_t>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
    for (const SizeSet& set : sets) {
        ASSERT_TRUE(size_set_named(set.name));
        // Comparing addresses shows that the lookup gives the same array, not an equal copy.
        EXPECT_EQ(size_set_named(set.name)->sizes.data(), set.sizes.data());
        EXPECT_NO_THROW(check_icon_sizes(set.sizes));
    }
    EXPECT_FALSE(size_set_named("Windows"));
    EXPECT_FALSE(size_set_named(""));
}

TEST(SizeSets, AnIconHoldsOneToSixtyFourDifferentSizesUpTo256) {
    std::vector<IconSize> most;
    for (std::uint32_t side = 1; side <= max_icon_sizes; ++side) most.push_back({side, side});
    EXPECT_EQ(check_icon_sizes(most), std::nullopt);
    // Sides need not match: 1 × 256 passes with both at their extremes.
    EXPECT_EQ(check_icon_sizes(std::vector<IconSize>{{1, 256}}), std::nullopt);

    std::vector<IconSize> too_many = most;
    // 100 is not among the sides 1 to 64, so only the count can cause the refusal.
    too_many.push_back({100, 100});
    const std::vector<std::vector<IconSize>> refused = {
        {}, too_many, {{0, 16}}, {{16, 0}}, {{257, 257}}, {{16, 16}, {32, 32}, {16, 16}}};
    for (const auto& sizes : refused) {
        const std::optional<IconError> refusal = check_icon_sizes(sizes);
        ASSERT_TRUE(refusal) << sizes.size() << " sizes";
        EXPECT_EQ(refusal->kind(), IconError::Kind::usage);
    }
}

}  // namespace
}  // namespace veskaro
