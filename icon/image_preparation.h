// From a source picture to the PNG streams of an icon.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "icon/icon_types.h"
#include "icon/resampler.h"

namespace veskaro {

// Choices about how the picture becomes the icon's sizes.
struct EncodeOptions {
    // A picture that is not square is centred on a transparent square instead of being
    // stretched to each size. Rasters are padded before resampling, to a square of their longer
    // side (the picture starts ⌊difference / 2⌋ pixels in); a vector document is drawn into the
    // centred part of each size that has its proportions.
    bool pad_to_square = false;
    // Which build of the resampler's inner loops runs; every choice gives the same bytes.
    ResamplerKernels kernels = ResamplerKernels::fastest;
};

// Reads the picture at `path` and returns one PNG stream per size, in the order of `sizes`:
// the whole picture resampled to exactly that size, or for a vector document drawn at exactly
// that size. The format is told by the content (see open_picture in
// icon/sources/picture_source.h), never by the name. `on_decoded`, when given, is called once
// on the calling thread after the picture is decoded (a vector document: parsed) and before
// the first size is finished. Throws IconError naming the file and the cause.
std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {},
                                      const EncodeOptions& options = {});

// The same for a picture already in memory; `source_name` names it in messages. A vector
// document read this way may load no file at all.
std::vector<Bytes> encode_icon_images(std::span<const std::uint8_t> picture,
                                      const std::string& source_name,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {},
                                      const EncodeOptions& options = {});

}  // namespace veskaro
