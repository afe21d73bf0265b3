// Conversion of decoded pixels to sRGB through their ICC profile, with lcms2 and the relative
// colorimetric intent, because Windows draws icons as sRGB. A picture without a profile is
// taken as sRGB and is never touched, so its pixels stay exactly as decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace veskaro {

// How the pixels handed to a conversion are laid out. Rgba8 and Rgba16 (host-endian samples)
// are straight RGBA whose alpha is kept; for a grey picture R = G = B and the grey comes from R.
// Cmyk8 is four ink amounts, 0 for no ink; Cmyk8Inverted has 255 for no ink, as Adobe writes
// CMYK JPEGs. Every conversion writes RGBA of the same sample size in place, alpha 255 for CMYK.
enum class PixelLayout { Rgba8, Rgba16, Cmyk8, Cmyk8Inverted };

class ColourConversion {
  public:
    ~ColourConversion();
    ColourConversion(const ColourConversion&) = delete;
    ColourConversion& operator=(const ColourConversion&) = delete;

    // The conversion of pixels described by `profile` to sRGB, or null when the pixels are to be
    // taken as they are: no profile, a profile that cannot be read or does not describe pixels
    // of this kind (an RGB profile for CMYK pixels, a grey profile for colour ones; `grey` tells
    // that the picture itself is grey), or a build without colour management. A damaged profile
    // is dropped like any damaged ancillary data, not allowed to fail the picture.
    static std::unique_ptr<ColourConversion> to_srgb(std::span<const std::uint8_t> profile,
                                                     PixelLayout layout, bool grey);

    // CMYK pixels need a conversion whatever happens: through their own profile when it is a
    // usable CMYK profile, else through the model of ideal complementary inks that photo viewers
    // and browsers apply to untagged CMYK (R = (1 − C)(1 − K), and so on), built at run time.
    // Throws std::bad_alloc when lcms2 runs out of memory.
    static std::unique_ptr<ColourConversion> cmyk_to_srgb(std::span<const std::uint8_t> profile,
                                                          bool inverted);

    // Converts `pixels` pixels at `data` in place.
    void apply(void* data, std::size_t pixels) const;

  private:
    struct Transform;
    explicit ColourConversion(std::unique_ptr<Transform> transform);
    std::unique_ptr<Transform> transform_;
};

}  // namespace veskaro
