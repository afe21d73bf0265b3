// A picture that is not square, centred on a transparent square of its longer side, as a source
// of its own: the rows of the square are made as they are asked for.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "icon/sources/picture_source.h"

namespace veskaro {
namespace {

class PaddedSource final : public RasterSource {
  public:
    explicit PaddedSource(std::unique_ptr<RasterSource> picture)
        : picture_(std::move(picture)),
          side_(std::max(picture_->width(), picture_->height())),
          left_((side_ - picture_->width()) / 2),
          top_((side_ - picture_->height()) / 2) {}

    std::uint32_t width() const override { return side_; }
    std::uint32_t height() const override { return side_; }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

  private:
    // Up to `count` of the picture's rows, centred in rows of the square; 0 when it gives out.
    std::uint32_t read_picture_rows(std::uint8_t* out, std::uint32_t count);

    std::unique_ptr<RasterSource> picture_;
    std::uint32_t side_, left_, top_;
    std::uint32_t next_row_ = 0;
    std::vector<std::uint8_t> narrow_rows_;  // the picture's rows before they are centred
};

std::uint32_t PaddedSource::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    const std::size_t row_bytes = std::size_t{side_} * 4;
    const std::uint32_t count = std::min(max_rows, side_ - next_row_);
    const std::uint32_t picture_end = top_ + picture_->height();
    std::uint32_t given = 0;
    while (given < count) {
        const std::uint32_t y = next_row_ + given;
        std::uint8_t* row = out + std::size_t{given} * row_bytes;
        if (y < top_ || y >= picture_end) {
            std::memset(row, 0, row_bytes);
            ++given;
            continue;
        }
        const std::uint32_t read = read_picture_rows(row, std::min(count - given, picture_end - y));
        if (read == 0) break;
        given += read;
    }
    next_row_ += given;
    return given;
}

std::uint32_t PaddedSource::read_picture_rows(std::uint8_t* out, std::uint32_t count) {
    // A picture as wide as the square fills its rows as they are; a narrower one, even by a
    // single column (which puts it 0 pixels in), is copied into place row by row.
    if (picture_->width() == side_) return picture_->read_rows(out, count);
    const std::size_t picture_row_bytes = std::size_t{picture_->width()} * 4;
    const std::size_t row_bytes = std::size_t{side_} * 4;
    narrow_rows_.resize(std::max(narrow_rows_.size(), picture_row_bytes * count));
    const std::uint32_t read = picture_->read_rows(narrow_rows_.data(), count);
    for (std::uint32_t k = 0; k < read; ++k) {
        std::uint8_t* row = out + k * row_bytes;
        std::memset(row, 0, row_bytes);
        std::memcpy(row + std::size_t{left_} * 4, narrow_rows_.data() + k * picture_row_bytes,
                    picture_row_bytes);
    }
    return read;
}

}  // namespace

std::unique_ptr<RasterSource> padded_to_square(std::unique_ptr<RasterSource> picture) {
    if (picture->width() == picture->height()) return picture;
    return std::make_unique<PaddedSource>(std::move(picture));
}

}  // namespace veskaro
