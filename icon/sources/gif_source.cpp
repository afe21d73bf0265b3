// GIF through giflib: the first frame, its transparent index (from the graphic control
// extension before it) made transparent, placed on a transparent canvas of the logical screen
// (grown to hold the frame when the screen is smaller). GIF has no colour profile: sRGB. An
// index beyond the colour table is black, and a picture with no colour table at all is shown in
// greys (index i as grey i), as Pillow shows them.
//
// Damage: data that ends before the frame's last row, or that giflib cannot decode, fails;
// anything after the first frame is not read.
//
// Memory: one row of indices (the file is read as giflib asks); an interlaced frame's rows arrive
// out of order, so its indices are held whole (1 byte a pixel), within limits::whole_picture_bytes.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

struct Reader {
    PictureInput& file;
    std::uint64_t at = 0;
    std::exception_ptr failure;  // a file that could not be read
};

// giflib's input callback: copies what the file holds next, and fewer bytes than asked tell it
// the data ended. A failure to read is kept, as if the data ended there; no exception crosses
// giflib.
int read_bytes(GifFileType* gif, GifByteType* to, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    if (reader->failure) return 0;
    try {
        const std::size_t count =
            reader->file.read(reader->at, {to, static_cast<std::size_t>(std::max(length, 0))});
        reader->at += count;
        return static_cast<int>(count);
    } catch (...) {
        reader->failure = std::current_exception();
        return 0;
    }
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

class GifSource final : public RasterSource {
  public:
    GifSource(PictureInput& file, const std::string& source_name);

    std::uint64_t picture_bytes() const { return picture_bytes_; }

    std::uint32_t width() const override { return canvas_w_; }
    std::uint32_t height() const override { return canvas_h_; }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

  private:
    IconError failure(int error) const {
        if (reader_.failure) std::rethrow_exception(reader_.failure);
        if (error == D_GIF_ERR_NOT_ENOUGH_MEM) throw std::bad_alloc();
        const char* text = GifErrorString(error);
        return reading_failure(source_name_, damaged_cause("GIF", text ? text : ""));
    }
    void read_interlaced_frame();
    const std::uint8_t* frame_indices(std::uint32_t row);

    std::string source_name_;
    Reader reader_;
    std::unique_ptr<GifFileType, GifCloser> gif_;
    std::uint32_t canvas_w_ = 0, canvas_h_ = 0;
    std::uint32_t left_ = 0, top_ = 0, frame_w_ = 0, frame_h_ = 0;
    bool interlaced_ = false;
    std::array<std::uint8_t, 256 * 4> palette_{};  // RGBA per index
    std::vector<std::uint8_t> line_;               // the next frame row's indices
    std::unique_ptr<std::uint8_t[]> whole_;        // an interlaced frame's indices
    std::uint32_t next_row_ = 0;                   // canvas rows given
    std::uint64_t picture_bytes_ = 0;
};

GifSource::GifSource(PictureInput& file, const std::string& source_name)
    : source_name_(source_name), reader_{file, 0, nullptr} {
    int error = 0;
    gif_.reset(DGifOpen(&reader_, read_bytes, &error));
    if (!gif_) throw failure(error);

    int transparent = NO_TRANSPARENT_COLOR;
    std::uint64_t extension_bytes = 0;  // what a reader skips, left out of the picture's bytes
    for (bool found = false; !found;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_.get(), &record) != GIF_OK) throw failure(gif_->Error);
        switch (record) {
            case EXTENSION_RECORD_TYPE: {
                const std::uint64_t start = reader_.at - 1;  // its introducer is read already
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif_.get(), &code, &block) != GIF_OK) {
                    throw failure(gif_->Error);
                }
                GraphicsControlBlock control;
                if (code == GRAPHICS_EXT_FUNC_CODE && block &&
                    DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                    transparent = control.TransparentColor;
                }
                while (block) {
                    if (DGifGetExtensionNext(gif_.get(), &block) != GIF_OK) {
                        throw failure(gif_->Error);
                    }
                }
                extension_bytes += reader_.at - start;
                break;
            }
            case IMAGE_DESC_RECORD_TYPE:
                if (DGifGetImageDesc(gif_.get()) != GIF_OK) throw failure(gif_->Error);
                found = true;
                break;
            case TERMINATE_RECORD_TYPE:
                throw reading_failure(source_name, no_image_cause("GIF"));
            default:
                throw failure(D_GIF_ERR_WRONG_RECORD);
        }
    }

    // giflib has read the frame's descriptor, colour table and code size: its data follows in
    // blocks of at most 255 bytes, up to an empty one. The picture ends there.
    std::uint64_t frame_end = reader_.at;
    for (;;) {
        const std::span<const std::uint8_t> size = file.view(frame_end, 1);
        if (size.empty()) break;
        const std::size_t block = size[0];
        frame_end += 1 + block;
        if (block == 0) break;
    }
    // A frame whose last block is cut short counts to the file's end.
    frame_end = std::min(frame_end, file.length());
    picture_bytes_ = frame_end - extension_bytes;

    const GifImageDesc& frame = gif_->Image;
    left_ = static_cast<std::uint32_t>(frame.Left), top_ = static_cast<std::uint32_t>(frame.Top);
    frame_w_ = static_cast<std::uint32_t>(frame.Width);
    frame_h_ = static_cast<std::uint32_t>(frame.Height);
    interlaced_ = frame.Interlace;
    canvas_w_ = std::max<std::uint32_t>(gif_->SWidth, left_ + frame_w_);
    canvas_h_ = std::max<std::uint32_t>(gif_->SHeight, top_ + frame_h_);
    if (frame_w_ == 0 || frame_h_ == 0) {
        throw reading_failure(source_name, empty_picture_cause("GIF"));
    }
    // The screen around the frame costs no data, but it is held to the frame's rule too: a
    // header that claims a vast screen around a few bytes is no picture anybody made.
    const std::uint64_t canvas_pixels = std::uint64_t{canvas_w_} * canvas_h_;
    if (canvas_pixels / limits::gif_max_pixels_per_byte > picture_bytes_) {
        throw reading_failure(source_name, implausible_cause("GIF", canvas_w_, canvas_h_));
    }

    if (interlaced_ &&
        std::uint64_t{frame_w_} * frame_h_ + file.held_bytes() > limits::whole_picture_bytes) {
        throw reading_failure(source_name, too_large_cause(frame_w_, frame_h_));
    }

    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif_->SColorMap;
    const bool has_map = map && map->Colors;
    for (int k = 0; k < 256; ++k) {
        std::uint8_t* entry = &palette_[4 * k];
        if (!has_map) {
            entry[0] = entry[1] = entry[2] = static_cast<std::uint8_t>(k);
        } else if (k < map->ColorCount) {
            entry[0] = map->Colors[k].Red, entry[1] = map->Colors[k].Green;
            entry[2] = map->Colors[k].Blue;
        }
        entry[3] = k == transparent ? 0 : 255;
        if (k == transparent) entry[0] = entry[1] = entry[2] = 0;
    }
    line_.resize(frame_w_);
}

void GifSource::read_interlaced_frame() {
    whole_.reset(new std::uint8_t[std::size_t{frame_w_} * frame_h_]);
    constexpr std::uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = starts[pass]; y < frame_h_; y += steps[pass]) {
            if (DGifGetLine(gif_.get(), whole_.get() + std::size_t{y} * frame_w_,
                            static_cast<int>(frame_w_)) != GIF_OK) {
                throw failure(gif_->Error);
            }
        }
    }
}

// The indices of frame row `row`; rows are asked for in order.
const std::uint8_t* GifSource::frame_indices(std::uint32_t row) {
    if (interlaced_) {
        if (!whole_) read_interlaced_frame();
        return whole_.get() + std::size_t{row} * frame_w_;
    }
    if (DGifGetLine(gif_.get(), line_.data(), static_cast<int>(frame_w_)) != GIF_OK) {
        throw failure(gif_->Error);
    }
    return line_.data();
}

std::uint32_t GifSource::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    const std::uint32_t count = std::min(max_rows, canvas_h_ - next_row_);
    const std::size_t row_bytes = std::size_t{canvas_w_} * 4;
    for (std::uint32_t k = 0; k < count; ++k, out += row_bytes) {
        std::memset(out, 0, row_bytes);
        const std::uint32_t y = next_row_ + k;
        if (y < top_ || y >= top_ + frame_h_) continue;
        const std::uint8_t* indices = frame_indices(y - top_);
        std::uint8_t* pixel = out + std::size_t{left_} * 4;
        for (std::uint32_t x = 0; x < frame_w_; ++x, pixel += 4) {
            std::memcpy(pixel, &palette_[4 * std::size_t{indices[x]}], 4);
        }
    }
    next_row_ += count;
    return count;
}

}  // namespace

OpenedPicture open_gif(const SourceInput& input) {
    auto source = std::make_unique<GifSource>(input.file, input.source_name);
    const std::uint64_t picture_bytes = source->picture_bytes();
    return {.raster = std::move(source), .picture_bytes = picture_bytes};
}

}  // namespace veskaro
