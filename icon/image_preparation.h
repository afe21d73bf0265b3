// From a source picture to the PNG streams of an icon: open, render (stream or draw), encode.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "icon/icon_types.h"
#include "icon/picture_input.h"
#include "icon/resampler.h"
#include "icon/svg_helper.h"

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
    // What draws an SVG document: the program says where it installed the helper.
    SvgHelper svg_helper{};
    // For an icon given as the picture: remake every size from its largest entry, instead of
    // keeping the entries it already holds at the icon's sizes.
    bool resample_all = false;
    // How the icon file stores its entries.
    IconLayout layout = IconLayout::png;
    // How many threads the job keeps busy, the calling thread included; 0 for one per core.
    // Jobs run side by side take their share of the cores this way. Every count gives the same
    // bytes.
    unsigned threads = 0;
    // The resampler's weights shared with the jobs before and after this one (a set's holds one
    // for its pictures, make_weight_cache); none for weights made for this job alone. The same
    // bytes either way.
    std::shared_ptr<WeightCache> weights{};
};

// A source picture in memory: its bytes, the name messages give it, and the file it was read
// from (empty when it came from no file), whose folder a vector document may load resources from.
struct PictureBytes {
    std::span<const std::uint8_t> data;
    std::string name;
    std::filesystem::path file{};
};

// Returns one PNG stream per size, in the order of `sizes`: the whole picture resampled to
// exactly that size, or for a vector document drawn at exactly that size. The format is told by
// the content (see open_picture in icon/sources/picture_source.h), never by the name.
// `on_decoded`, when given, is called once on the calling thread as soon as the picture's first
// rows reach the resampler (a vector document: once it is parsed), before any size is finished.
// Throws IconError naming the picture and the cause.
std::vector<Bytes> encode_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {},
                                      const EncodeOptions& options = {});

// The same for the picture that `input` reads, as much of it as the picture's reader asks for;
// `file` is the file it came from, as PictureBytes::file.
std::vector<Bytes> encode_icon_images(PictureInput& input, const std::filesystem::path& file,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {},
                                      const EncodeOptions& options = {});

// The images of an icon, and what the user should know of how the picture became them.
struct IconImages {
    std::vector<Bytes> png_streams;  // one per size, in the order of the sizes
    // The picture's size as opened: a raster's pixels, a vector document's size rounded.
    std::uint32_t picture_width = 0, picture_height = 0;
    // The picture is not square and was stretched to the square sizes, not padded.
    bool stretched = false;
    // The sizes larger than a raster picture in either direction (than its square, padded),
    // enlarged from it, in the order of the sizes. A vector document is drawn at each size and
    // enlarges none.
    std::vector<IconSize> enlarged;
    // The sizes whose image has no visible pixel, in the order of the sizes.
    std::vector<IconSize> invisible;
};

// encode_icon_images, with what its images came out as.
IconImages make_icon_images(PictureInput& input, const std::filesystem::path& file,
                            std::span<const IconSize> sizes,
                            const std::function<void()>& on_decoded = {},
                            const EncodeOptions& options = {});
IconImages make_icon_images(const PictureBytes& picture, std::span<const IconSize> sizes,
                            const std::function<void()>& on_decoded = {},
                            const EncodeOptions& options = {});

// The same for the picture file at `path`, read as the picture's reader asks for it.
std::vector<Bytes> encode_icon_images(const std::filesystem::path& path,
                                      std::span<const IconSize> sizes,
                                      const std::function<void()>& on_decoded = {},
                                      const EncodeOptions& options = {});

// What a picture's header says, before any of its pixels is read.
struct PictureFacts {
    std::string format;  // its name in the format table, e.g. "PNG"
    // Its size as opened: a raster's pixels, a vector document's size rounded.
    std::uint32_t width = 0, height = 0;
};

// Opens `picture` as make_icon_images does, and checks a raster against the bounds every job
// keeps to, without reading a row: what a job would refuse before its first pixel is refused
// here, in the same words. Throws IconError naming the picture and the cause.
PictureFacts read_picture_facts(PictureInput& input, const std::filesystem::path& file,
                                const EncodeOptions& options = {});
PictureFacts read_picture_facts(const PictureBytes& picture, const EncodeOptions& options = {});

// The PNG stream for one size from a picture drawn for that size, and what the user should know
// about it.
struct HandDrawnImage {
    Bytes png_stream;
    std::string note;        // a sentence for the user, or empty
    bool invisible = false;  // the image has no visible pixel
};

// Makes the PNG stream for `size` from `picture`, which was drawn for it; it is read through the
// same sources as any picture, so it is turned upright and converted to sRGB as they are. A
// raster picture of exactly that size goes into the stream pixel for pixel. One larger in either
// direction is resampled from its own pixels, as encode_icon_images would (padded when asked),
// and the note says so. A vector document is drawn at that size. Throws IconError naming the
// picture: the failures of encode_icon_images, and for a raster picture smaller than the size in
// either direction, hand_drawn_too_small.
HandDrawnImage encode_hand_drawn(const PictureBytes& picture, IconSize size,
                                 const EncodeOptions& options = {});

// The same for the picture that `input` reads, which came from `file`.
HandDrawnImage encode_hand_drawn(PictureInput& input, const std::filesystem::path& file,
                                 IconSize size, const EncodeOptions& options = {});

}  // namespace veskaro
