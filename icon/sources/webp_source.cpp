// WebP through libwebp with its standard settings (smooth chroma upsampling, no dithering), so
// dwebp decodes the same pixels: lossy, lossless, with alpha; for an animation the first frame,
// placed on a transparent canvas of the animation's size. An ICCP profile is converted to sRGB;
// the EXIF chunk's orientation turns the picture upright.
//
// Damage: any error libwebp reports fails, and so does data that ends before the frame does;
// a damaged EXIF chunk leaves the picture as stored and a damaged ICCP chunk leaves it sRGB.
//
// Memory: libwebp's public decoder writes into a buffer of the whole frame (4 bytes a pixel),
// so that buffer is held (from the first rows asked for); lossless frames need a second one inside
// libwebp (a quarter of it or less for a palette of up to 16 colours, see
// lossless_working_pixels), and lossy frames with alpha a plane of 1 byte a pixel. Rows are handed
// on as the incremental decoder finishes them, so resampling overlaps decoding. A frame that needs
// turning upright and is smaller than its canvas is composed on a whole canvas first. The file and
// all of this must fit limits::whole_picture_bytes, else the picture is refused with its size
// named. Only the RIFF container its header declares is read, whole, since libwebp reads it so;
// what follows it is not.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/colour.h"
#include "icon/sources/loaders.h"
#include "icon/sources/orientation.h"

namespace veskaro {
namespace {

// Bytes of the frame's data given to the incremental decoder at a time.
constexpr std::size_t feed_bytes = std::size_t{64} << 10;

struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct DecoderDeleter {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_SUSPENDED:
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data";
        default:
            return "invalid parameters";
    }
}

std::span<const std::uint8_t> chunk(WebPDemuxer* demux, const char* fourcc) {
    WebPChunkIterator iterator;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &iterator)) return {};
    const std::span<const std::uint8_t> bytes(iterator.chunk.bytes, iterator.chunk.size);
    WebPDemuxReleaseChunkIterator(&iterator);  // the bytes stay in the file's own buffer
    return bytes;
}

// The pixels libwebp's lossless decoder holds, 4 bytes each, for a frame of `width` × `height`:
// the whole frame, except that a palette of at most 16 colours packs 2, 4 or 8 indices into each.
// Encoders make the palette the first transform, where it can be read from the header: a
// flat logo's frame then costs a quarter of what it would, or less.
std::uint64_t lossless_working_pixels(std::span<const std::uint8_t> frame, std::uint32_t width,
                                      std::uint32_t height) {
    std::uint64_t packed_width = width;
    // The frame's data is the VP8L chunk, with or without its chunk header.
    const std::size_t start =
        frame.size() >= 8 && std::memcmp(frame.data(), "VP8L", 4) == 0 ? 8 : 0;
    if (frame.size() >= start + 6 && frame[start] == 0x2f) {
        // Past the signature byte, the bits are read from the lowest: 14 and 14 for the size,
        // 1 for alpha, 3 for the version, then 1 for "a transform follows", 2 for its kind (3 is
        // the palette) and 8 for the number of colours less one.
        std::uint64_t bits = 0;
        for (int k = 5; k >= 0; --k) bits = bits << 8 | frame[start + 1 + k];
        const bool palette_first = (bits >> 32 & 1) != 0 && (bits >> 33 & 3) == 3;
        const std::uint64_t colours = (bits >> 35 & 0xff) + 1;
        if (palette_first && colours <= 16) {
            const int per_pixel_bits = colours <= 2 ? 3 : colours <= 4 ? 2 : 1;
            packed_width = (packed_width + (1u << per_pixel_bits) - 1) >> per_pixel_bits;
        }
    }
    return packed_width * height;
}

class WebpSource final : public RasterSource {
  public:
    explicit WebpSource(const SourceInput& input);

    // The first frame's own data, which is all that is decoded.
    std::uint64_t picture_bytes() const { return frame_data_.size(); }

    std::uint32_t width() const override { return upright_.width(); }
    std::uint32_t height() const override { return upright_.height(); }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

  private:
    IconError failure(VP8StatusCode status) const {
        if (status == VP8_STATUS_OUT_OF_MEMORY) throw std::bad_alloc();
        return reading_failure(source_name_, damaged_cause("WebP", status_text(status)));
    }
    // The frame's buffer and the incremental decoder, made when the first rows are asked for, so
    // that opening the picture allocates nothing of its size.
    void start_decoding();
    // Feeds the decoder until the frame's first `rows` rows are decoded and converted.
    void decode_frame_rows(std::uint32_t rows);
    void canvas_row(std::uint32_t y, std::uint8_t* out) const;
    // The frame covers the canvas (it always lies inside it), so no canvas need be composed.
    bool frame_is_canvas() const { return frame_w_ == canvas_w_ && frame_h_ == canvas_h_; }

    std::string source_name_;
    std::vector<std::uint8_t> riff_;  // the file's RIFF container, which libwebp reads whole
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux_;
    std::uint32_t canvas_w_ = 0, canvas_h_ = 0;
    std::uint32_t frame_x_ = 0, frame_y_ = 0, frame_w_ = 0, frame_h_ = 0;
    std::span<const std::uint8_t> frame_data_;
    std::size_t fed_ = 0;
    UprightRows upright_{1, 0, 0};
    std::unique_ptr<ColourConversion> colour_;

    std::unique_ptr<std::uint8_t[]> frame_;  // RGBA, frame_w_ × frame_h_
    WebPDecoderConfig config_{};
    std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder_;
    std::uint32_t converted_rows_ = 0;        // of the frame, decoded and in sRGB
    std::unique_ptr<std::uint8_t[]> canvas_;  // the composed canvas, when a turn needs it
    std::uint32_t next_row_ = 0;              // upright rows given
};

WebpSource::WebpSource(const SourceInput& input) : source_name_(input.source_name) {
    const std::string& source_name = input.source_name;
    // The container's length is in its header: what follows it is not read. One that could not
    // be held beside its frame is refused by the frame's size, before it is read.
    const std::span<const std::uint8_t> start = input.start;
    const std::uint64_t declared =
        start.size() >= 8 ? 8 + (std::uint64_t{start[4]} | std::uint64_t{start[5]} << 8 |
                                 std::uint64_t{start[6]} << 16 | std::uint64_t{start[7]} << 24)
                          : start.size();
    const std::optional<std::uint64_t> known = input.file.known_length();
    const std::uint64_t held = known ? std::min(declared, *known) : declared;
    if (held > limits::whole_picture_bytes) {
        WebPBitstreamFeatures features{};
        if (WebPGetFeatures(start.data(), start.size(), &features) == VP8_STATUS_OK) {
            throw reading_failure(source_name,
                                  too_large_cause(static_cast<std::uint32_t>(features.width),
                                                  static_cast<std::uint32_t>(features.height)));
        }
        throw reading_failure(source_name, damaged_cause("WebP", "invalid container"));
    }
    riff_.resize(static_cast<std::size_t>(held));
    riff_.resize(input.file.read(0, riff_));
    const std::span<const std::uint8_t> data = riff_;
    const WebPData whole{data.data(), data.size()};
    demux_.reset(WebPDemux(&whole));
    if (!demux_) throw reading_failure(source_name, damaged_cause("WebP", "invalid container"));
    canvas_w_ = WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_WIDTH);
    canvas_h_ = WebPDemuxGetI(demux_.get(), WEBP_FF_CANVAS_HEIGHT);

    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux_.get(), 1, &frame)) {
        throw reading_failure(source_name, damaged_cause("WebP", "no frame"));
    }
    frame_x_ = frame.x_offset, frame_y_ = frame.y_offset;
    frame_w_ = frame.width, frame_h_ = frame.height;
    frame_data_ = {frame.fragment.bytes, frame.fragment.size};
    WebPDemuxReleaseIterator(&frame);
    if (frame_w_ == 0 || frame_h_ == 0 || frame_x_ + frame_w_ > canvas_w_ ||
        frame_y_ + frame_h_ > canvas_h_) {
        throw reading_failure(source_name, damaged_cause("WebP", "frame outside the canvas"));
    }

    const std::span<const std::uint8_t> exif = chunk(demux_.get(), "EXIF");
    const int orientation = exif.size() <= limits::exif_bytes ? exif_orientation(exif) : 1;
    upright_ = UprightRows(orientation, canvas_w_, canvas_h_);
    colour_ = ColourConversion::to_srgb(chunk(demux_.get(), "ICCP"), PixelLayout::Rgba8, false);

    if (!WebPInitDecoderConfig(&config_)) throw std::logic_error("libwebp version mismatch");
    if (VP8StatusCode status =
            WebPGetFeatures(frame_data_.data(), frame_data_.size(), &config_.input)) {
        throw failure(status);
    }
    const std::uint64_t frame_pixels = std::uint64_t{frame_w_} * frame_h_;
    const bool lossless = config_.input.format == 2;
    std::uint64_t needed = data.size() + input.file.held_bytes() + frame_pixels * 4;
    needed += lossless ? lossless_working_pixels(frame_data_, frame_w_, frame_h_) * 4
                       : (config_.input.has_alpha ? frame_pixels : 0);
    if (!upright_.streams() && !frame_is_canvas()) {
        needed += std::uint64_t{canvas_w_} * canvas_h_ * 4;
    }
    if (needed > limits::whole_picture_bytes) {
        throw reading_failure(source_name, too_large_cause(canvas_w_, canvas_h_));
    }
}

void WebpSource::start_decoding() {
    const std::size_t frame_pixels = std::size_t{frame_w_} * frame_h_;
    frame_.reset(new std::uint8_t[frame_pixels * 4]);
    config_.output.colorspace = MODE_RGBA;
    config_.output.is_external_memory = 1;
    config_.output.u.RGBA.rgba = frame_.get();
    config_.output.u.RGBA.stride = static_cast<int>(frame_w_ * 4);
    config_.output.u.RGBA.size = frame_pixels * 4;
    decoder_.reset(WebPIDecode(nullptr, 0, &config_));
    if (!decoder_) throw std::bad_alloc();
}

void WebpSource::decode_frame_rows(std::uint32_t rows) {
    if (!decoder_) start_decoding();
    int decoded = 0;
    WebPIDecGetRGB(decoder_.get(), &decoded, nullptr, nullptr, nullptr);
    while (static_cast<std::uint32_t>(decoded) < rows) {
        if (fed_ == frame_data_.size()) throw failure(VP8_STATUS_NOT_ENOUGH_DATA);
        fed_ = std::min(frame_data_.size(), fed_ + feed_bytes);
        const VP8StatusCode status = WebPIUpdate(decoder_.get(), frame_data_.data(), fed_);
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED) throw failure(status);
        WebPIDecGetRGB(decoder_.get(), &decoded, nullptr, nullptr, nullptr);
    }
    const std::uint32_t done = std::min<std::uint32_t>(decoded, frame_h_);
    if (colour_ && done > converted_rows_) {
        colour_->apply(frame_.get() + std::size_t{converted_rows_} * frame_w_ * 4,
                       std::size_t{done - converted_rows_} * frame_w_);
    }
    converted_rows_ = std::max(converted_rows_, done);
}

// Canvas row `y` as stored, the frame placed on transparency.
void WebpSource::canvas_row(std::uint32_t y, std::uint8_t* out) const {
    const std::size_t row_bytes = std::size_t{canvas_w_} * 4;
    if (y < frame_y_ || y >= frame_y_ + frame_h_) {
        std::memset(out, 0, row_bytes);
        return;
    }
    std::memset(out, 0, std::size_t{frame_x_} * 4);
    std::memcpy(out + std::size_t{frame_x_} * 4,
                frame_.get() + std::size_t{y - frame_y_} * frame_w_ * 4, std::size_t{frame_w_} * 4);
    const std::size_t right = std::size_t{frame_x_ + frame_w_} * 4;
    std::memset(out + right, 0, row_bytes - right);
}

std::uint32_t WebpSource::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    const std::uint32_t count = std::min(max_rows, height() - next_row_);
    if (count == 0) return 0;
    const std::size_t out_row_bytes = std::size_t{width()} * 4;
    if (upright_.streams()) {
        const std::uint32_t last = next_row_ + count;  // canvas rows needed, exclusive
        if (last > frame_y_) decode_frame_rows(std::min(last - frame_y_, frame_h_));
        for (std::uint32_t k = 0; k < count; ++k)
            canvas_row(next_row_ + k, out + k * out_row_bytes);
        upright_.turn_streamed(out, count);
    } else {
        if (converted_rows_ < frame_h_) {
            decode_frame_rows(frame_h_);
            if (!frame_is_canvas()) {
                const std::size_t row_bytes = std::size_t{canvas_w_} * 4;
                canvas_.reset(new std::uint8_t[row_bytes * canvas_h_]);
                for (std::uint32_t y = 0; y < canvas_h_; ++y) {
                    canvas_row(y, canvas_.get() + y * row_bytes);
                }
            }
        }
        const std::uint8_t* stored = canvas_ ? canvas_.get() : frame_.get();
        upright_.from_whole(stored, 4, next_row_, count, out);
    }
    next_row_ += count;
    return count;
}

}  // namespace

OpenedPicture open_webp(const SourceInput& input) {
    auto source = std::make_unique<WebpSource>(input);
    const std::uint64_t picture_bytes = source->picture_bytes();
    return {.raster = std::move(source), .picture_bytes = picture_bytes};
}

}  // namespace veskaro
