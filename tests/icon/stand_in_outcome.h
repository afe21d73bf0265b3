// What a drawing through a stand-in SVG helper must give, on Linux and on Windows alike.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "icon/icon_types.h"

namespace veskaro::testing {

// With no message expected, `draw` must give a picture in the stand-in's colour; otherwise it
// must fail with the reading sentence of "logo.svg" and `expected` in it.
template <typename Draw>
void expect_stand_in_outcome(Draw draw, const std::string& expected) {
    try {
        const RgbaImage image = draw();
        ASSERT_EQ(expected, "") << "an icon";
        EXPECT_EQ(Bytes(image.pixels.begin(), image.pixels.begin() + 4), (Bytes{0, 128, 255, 255}));
    } catch (const IconError& error) {
        const std::string message = error.what();
        EXPECT_NE(expected, "") << message;
        EXPECT_TRUE(message.starts_with("无法读取图片文件“logo.svg”：")) << message;
        EXPECT_NE(message.find(expected), std::string::npos) << message;
    }
}

}  // namespace veskaro::testing
