// JPEG through libjpeg-turbo with its standard settings (accurate integer DCT, smooth chroma
// upsampling), so that any program on the same library decodes the same pixels: baseline,
// progressive and arithmetic-coded; grey, YCbCr, RGB, CMYK and YCCK. An APP2 ICC profile is
// converted to sRGB; CMYK goes through its profile or, without one, through the ideal-ink model
// (see ColourConversion::cmyk_to_srgb), Adobe's inverted CMYK undone. The EXIF orientation in
// APP1 turns the picture upright.
//
// Damage: data that ends early or entropy-coded data that is corrupt fails (libjpeg only warns
// and carries on with grey blocks, which would make a quietly broken icon); irregularities
// around intact pixels are tolerated, as libspng drops a damaged ancillary chunk: stray bytes
// between markers, an unknown JFIF revision or Adobe transform, a damaged ICC marker (then the
// picture is taken as sRGB), anything after the last scan.
//
// Time: a progressive or multi-scan picture is read scan by scan into libjpeg's coefficients;
// the scans are counted as they come and the decoding stops once they cost more than
// limits::work_allowance gives the picture data (see limits::jpeg_scans_per_pass and
// jpeg_max_scans): a scan may cover the whole picture with a handful of bytes, so a small file
// can hold a great many.
//
// Memory: the saved APP1/APP2 markers, libjpeg's few rows of state, a block of the file (which is
// read as libjpeg asks, after one pass that counts its picture data) and the rows asked for: a
// baseline picture streams. A progressive or multi-scan picture keeps libjpeg's
// coefficients whole (2 bytes per sample of every component, 3 to 6 bytes a pixel), and a
// picture whose orientation is not 1 or 2 is kept whole after decoding as RGB (3 bytes a pixel);
// together with what is held of the file they must fit limits::whole_picture_bytes, else the
// picture is refused with its size named.
//
// libjpeg reports errors through a handler that must not return: it jumps back to the setjmp
// in `guarded`, whose frame and the lambdas it runs hold nothing that needs destroying, and the
// exception is thrown from there. No C++ exception ever crosses libjpeg's frames.
// jpeglib.h uses size_t and FILE without including their headers.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which codes the message table holds.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <vector>

#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/colour.h"
#include "icon/sources/formats.h"
#include "icon/sources/loaders.h"
#include "icon/sources/orientation.h"

namespace veskaro {
namespace {

struct JpegErrors {
    jpeg_error_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    int code = 0;
    char text[JMSG_LENGTH_MAX] = {};
    std::uint64_t too_many_scans = 0;  // the scans read when the progress monitor jumped back
};

// Counts the scans of a multi-scan picture as libjpeg reads them into its coefficients, and
// stops the decoding once they cost more than limits.h allows (see jpeg_scans_per_pass).
struct ScanMonitor {
    jpeg_progress_mgr manager;    // first, so libjpeg's pointer to it is a pointer to the whole
    std::uint64_t allowance = 0;  // pixels × scans / jpeg_scans_per_pass
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    errors->code = cinfo->err->msg_code;
    (*cinfo->err->format_message)(cinfo, errors->text);
    std::longjmp(errors->jump, 1);
}

// Warnings that mean the pixels are missing or wrong, by the damage policy above.
bool breaks_the_pixels(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            return true;
        default:
            return false;
    }
}

void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && breaks_the_pixels(cinfo->err->msg_code)) jump_back(cinfo);
}

void watch_scans(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    const auto* monitor = reinterpret_cast<const ScanMonitor*>(cinfo->progress);
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    const std::uint64_t scans = static_cast<std::uint64_t>(std::max(cinfo->input_scan_number, 1));
    const std::uint64_t pixels = std::uint64_t{cinfo->image_width} * cinfo->image_height;
    if (scans > limits::jpeg_max_scans ||
        pixels * scans / limits::jpeg_scans_per_pass > monitor->allowance) {
        errors->too_many_scans = scans;
        std::longjmp(errors->jump, 1);
    }
}

// The file's bytes one at a time, read a block at a time.
class FileBytes {
  public:
    explicit FileBytes(PictureInput& file) : file_(file), length_(file.length()) {}

    std::uint64_t length() const { return length_; }

    // The byte at `at`, which must be before the end.
    std::uint8_t at(std::uint64_t at) {
        if (at < start_ || at - start_ >= block_.size()) load(at);
        return block_[static_cast<std::size_t>(at - start_)];
    }

    // Where the next 0xFF byte from `from` on is, or the end.
    std::uint64_t next_ff(std::uint64_t from) {
        while (from < length_) {
            at(from);
            const std::uint8_t* begin = block_.data() + (from - start_);
            const std::uint8_t* end = block_.data() + block_.size();
            if (const void* found = std::memchr(begin, 0xFF, end - begin)) {
                return from + (static_cast<const std::uint8_t*>(found) - begin);
            }
            from += end - begin;
        }
        return length_;
    }

  private:
    void load(std::uint64_t at) {
        start_ = at;
        block_.resize(std::size_t{1} << 16);
        block_.resize(file_.read(at, block_));
        if (block_.empty()) throw std::logic_error("a JPEG byte past the file's end");
    }

    PictureInput& file_;
    std::uint64_t length_;
    std::uint64_t start_ = 0;
    std::vector<std::uint8_t> block_;
};

// The bytes of the picture data, as OpenedPicture::picture_bytes counts them: every marker
// segment and every scan's entropy-coded data from SOI to EOI, but not the APPn and COM
// segments, the stray bytes between markers that libjpeg skips, or anything after EOI. A file
// that ends before EOI counts to its end. Reads the file through once, keeping none of it.
std::uint64_t picture_bytes_of(PictureInput& file) {
    const auto is_restart = [](std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; };
    FileBytes data(file);
    const std::uint64_t size = data.length();
    std::uint64_t bytes = 2;  // SOI
    std::uint64_t at = 2;
    while (at + 2 <= size) {
        const std::uint8_t marker = data.at(at + 1);
        if (data.at(at) != 0xFF ||
            marker == 0xFF) {  // a stray byte, or a fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0xD9) return bytes + 2;  // EOI
        if (is_restart(marker) || marker == 0x01 || at + 4 > size) {
            bytes += 2, at += 2;
            continue;
        }
        const std::uint64_t segment = std::min<std::uint64_t>(
            2 + (std::uint32_t{data.at(at + 2)} << 8 | data.at(at + 3)), size - at);
        const bool skipped = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!skipped) bytes += segment;
        at += segment;
        if (marker != 0xDA) continue;
        // A scan's data runs to the next marker; 0xFF 0x00 is a 0xFF byte of the data.
        const std::uint64_t start = at;
        for (at = data.next_ff(at); at + 1 < size; at = data.next_ff(at + 1)) {
            const std::uint8_t next = data.at(at + 1);
            if (next != 0 && !is_restart(next)) break;
        }
        if (at + 1 >= size) at = size;
        bytes += at - start;
    }
    return bytes + (size - std::min(at, size));
}

// libjpeg's source manager over the file: a block at a time, read as libjpeg asks. A file that
// ends early gets libjpeg's warning, which the damage policy makes fatal; a file that cannot be
// read jumps back with the failure kept.
struct JpegFileSource {
    jpeg_source_mgr manager;  // first, so libjpeg's pointer to it is a pointer to the whole
    PictureInput* file = nullptr;
    std::uint64_t next = 0;  // where the next block starts in the file
    std::vector<JOCTET> block = std::vector<JOCTET>(std::size_t{1} << 16);
    std::exception_ptr failure;
};

void start_source(j_decompress_ptr) {}
void end_source(j_decompress_ptr) {}

boolean fill_block(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
    std::size_t given = 0;
    try {
        given = source->file->read(source->next, source->block);
    } catch (...) {
        source->failure = std::current_exception();
    }
    if (source->failure) std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
    source->next += given;
    if (given == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->block[0] = 0xFF;
        source->block[1] = JPEG_EOI;
        given = 2;
    }
    source->manager.next_input_byte = source->block.data();
    source->manager.bytes_in_buffer = given;
    return TRUE;
}

void skip_bytes(j_decompress_ptr cinfo, long count) {
    auto* source = reinterpret_cast<JpegFileSource*>(cinfo->src);
    if (count <= 0) return;
    jpeg_source_mgr& manager = source->manager;
    if (static_cast<std::size_t>(count) <= manager.bytes_in_buffer) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= static_cast<std::size_t>(count);
        return;
    }
    source->next += static_cast<std::uint64_t>(count) - manager.bytes_in_buffer;
    manager.bytes_in_buffer = 0;
}

int orientation_of(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        const std::span<const std::uint8_t> data(marker->data, marker->data_length);
        if (marker->marker == JPEG_APP0 + 1 && data.size() >= 6 &&
            std::equal(data.begin(), data.begin() + 6, "Exif\0")) {
            return exif_orientation(data);
        }
    }
    return 1;
}

class JpegSource final : public RasterSource {
  public:
    explicit JpegSource(const SourceInput& input);

    std::uint64_t picture_bytes() const { return picture_bytes_; }

    // Pictures are decoded at full scale, so the output size is the image's.
    std::uint32_t width() const override { return upright_.width(); }
    std::uint32_t height() const override { return upright_.height(); }
    std::uint32_t read_rows(std::uint8_t* out, std::uint32_t max_rows) override;

  private:
    // Runs libjpeg calls with a target for its error handler, and throws what it reported.
    template <typename Calls>
    void guarded(Calls calls) {
        if (setjmp(errors_.jump) != 0) throw failure();
        calls();
    }
    IconError failure() const;
    // Decodes up to `count` stored rows, each width × 4 bytes, converted to sRGB RGBA.
    std::uint32_t decode_rows(std::uint8_t* out, std::uint32_t count);
    void decode_whole();

    // Destroyed however the constructor ends; destroying a never-created one does nothing.
    struct Decompressor {
        jpeg_decompress_struct cinfo{};
        Decompressor() = default;
        Decompressor(const Decompressor&) = delete;
        Decompressor& operator=(const Decompressor&) = delete;
        ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    };

    std::string source_name_;
    std::uint64_t picture_bytes_ = 0;
    JpegFileSource file_;
    JpegErrors errors_;
    ScanMonitor scans_;
    Decompressor decompressor_;
    jpeg_decompress_struct& cinfo_ = decompressor_.cinfo;
    UprightRows upright_{1, 0, 0};
    std::unique_ptr<ColourConversion> colour_;
    bool started_ = false;
    std::uint32_t next_row_ = 0;       // upright rows given
    std::vector<std::uint8_t> whole_;  // the stored picture as RGB, when turned
};

JpegSource::JpegSource(const SourceInput& input)
    : source_name_(input.source_name), picture_bytes_(picture_bytes_of(input.file)) {
    const std::string& source_name = input.source_name;
    file_.file = &input.file;
    file_.manager.init_source = start_source;
    file_.manager.fill_input_buffer = fill_block;
    file_.manager.skip_input_data = skip_bytes;
    file_.manager.resync_to_restart = jpeg_resync_to_restart;
    file_.manager.term_source = end_source;
    file_.manager.bytes_in_buffer = 0;
    file_.manager.next_input_byte = nullptr;
    cinfo_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.error_exit = jump_back;
    errors_.manager.emit_message = on_message;
    scans_.manager.progress_monitor = watch_scans;
    scans_.allowance = limits::work_allowance(picture_bytes_);
    int header = 0;
    guarded([&] {
        jpeg_create_decompress(&cinfo_);
        cinfo_.progress = &scans_.manager;  // after creating, which clears the rest
        cinfo_.src = &file_.manager;
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 1, 0xffff);  // EXIF
        jpeg_save_markers(&cinfo_, JPEG_APP0 + 2, 0xffff);  // ICC
        header = jpeg_read_header(&cinfo_, TRUE);
    });
    if (header != JPEG_HEADER_OK) {
        throw reading_failure(source_name, no_image_cause("JPEG"));
    }
    const std::uint64_t pixels = std::uint64_t{cinfo_.image_width} * cinfo_.image_height;
    if (!cinfo_.arith_code && pixels / limits::jpeg_max_pixels_per_byte > picture_bytes_) {
        throw reading_failure(source_name,
                              implausible_cause("JPEG", cinfo_.image_width, cinfo_.image_height));
    }
    upright_ = UprightRows(orientation_of(&cinfo_), cinfo_.image_width, cinfo_.image_height);

    JOCTET* profile = nullptr;
    unsigned int profile_length = 0;
    guarded([&] { jpeg_read_icc_profile(&cinfo_, &profile, &profile_length); });
    const std::unique_ptr<JOCTET, decltype(&std::free)> owned_profile(profile, &std::free);
    const std::span<const std::uint8_t> icc(profile, profile_length);
    switch (cinfo_.jpeg_color_space) {
        case JCS_CMYK:
        case JCS_YCCK:
            cinfo_.out_color_space = JCS_CMYK;
            colour_ = ColourConversion::cmyk_to_srgb(icc, cinfo_.saw_Adobe_marker);
            break;
        default:
            cinfo_.out_color_space = JCS_EXT_RGBA;
            colour_ = ColourConversion::to_srgb(icc, PixelLayout::Rgba8,
                                                cinfo_.jpeg_color_space == JCS_GRAYSCALE);
    }
    cinfo_.dct_method = JDCT_ISLOW;
    cinfo_.do_fancy_upsampling = TRUE;

    // libjpeg refuses, with JERR_NO_BACKING_STORE, coefficient arrays beyond what is left.
    const std::uint64_t turned = upright_.streams() ? 0 : pixels * 3;
    const std::uint64_t committed = input.file.held_bytes() + turned;
    if (committed > limits::whole_picture_bytes) {
        throw reading_failure(source_name,
                              too_large_cause(cinfo_.image_width, cinfo_.image_height));
    }
    cinfo_.mem->max_memory_to_use = static_cast<long>(limits::whole_picture_bytes - committed);
}

IconError JpegSource::failure() const {
    if (file_.failure) std::rethrow_exception(file_.failure);
    if (errors_.too_many_scans != 0) {
        return reading_failure(source_name_, too_many_scans_cause(errors_.too_many_scans));
    }
    if (errors_.code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
    // Kinds of JPEG that libjpeg-turbo does not decode: 12-bit samples, lossless and
    // hierarchical coding.
    if (errors_.code == JERR_BAD_PRECISION || errors_.code == JERR_SOF_UNSUPPORTED) {
        return reading_failure(source_name_, unsupported_kind_cause("12位、无损或分层编码的JPEG",
                                                                    readable_format_names("、")));
    }
    // Asked for more than max_memory_to_use, the bound set in the constructor.
    if (errors_.code == JERR_NO_BACKING_STORE) {
        return reading_failure(source_name_,
                               too_large_cause(cinfo_.image_width, cinfo_.image_height));
    }
    return reading_failure(source_name_, damaged_cause("JPEG", errors_.text));
}

std::uint32_t JpegSource::decode_rows(std::uint8_t* out, std::uint32_t count) {
    count = std::min(count, cinfo_.output_height - cinfo_.output_scanline);
    const std::size_t row_bytes = std::size_t{cinfo_.output_width} * 4;
    std::uint32_t done = 0;
    while (done < count) {
        JSAMPROW rows[16];
        const std::uint32_t asked = std::min<std::uint32_t>(count - done, 16);
        for (std::uint32_t k = 0; k < asked; ++k) rows[k] = out + (done + k) * row_bytes;
        JDIMENSION given = 0;
        guarded([&] { given = jpeg_read_scanlines(&cinfo_, rows, asked); });
        if (given == 0) break;
        done += given;
    }
    if (colour_) colour_->apply(out, std::size_t{done} * cinfo_.output_width);
    return done;
}

void JpegSource::decode_whole() {
    const std::uint32_t width = cinfo_.output_width, height = cinfo_.output_height;
    whole_.resize(std::size_t{width} * height * 3);
    std::vector<std::uint8_t> band(std::size_t{width} * 4 * 16);
    for (std::uint32_t y = 0; y < height;) {
        const std::uint32_t given = decode_rows(band.data(), 16);
        if (given == 0) {
            throw reading_failure(source_name_, ended_early_cause("JPEG"));
        }
        const std::size_t pixels = std::size_t{given} * width;
        std::uint8_t* to = whole_.data() + std::size_t{y} * width * 3;
        for (std::size_t i = 0; i < pixels; ++i) {
            to[3 * i] = band[4 * i];
            to[3 * i + 1] = band[4 * i + 1];
            to[3 * i + 2] = band[4 * i + 2];
        }
        y += given;
    }
}

std::uint32_t JpegSource::read_rows(std::uint8_t* out, std::uint32_t max_rows) {
    const std::uint32_t count = std::min(max_rows, height() - next_row_);
    // A multi-scan picture is read whole here, into libjpeg's coefficients.
    if (!started_ && count > 0) {
        guarded([&] { jpeg_start_decompress(&cinfo_); });
        started_ = true;
    }
    if (upright_.streams()) {
        const std::uint32_t given = decode_rows(out, count);
        upright_.turn_streamed(out, given);
        next_row_ += given;
        return given;
    }
    if (whole_.empty() && count > 0) decode_whole();
    upright_.from_whole(whole_.data(), 3, next_row_, count, out);
    next_row_ += count;
    return count;
}

}  // namespace

OpenedPicture open_jpeg(const SourceInput& input) {
    auto source = std::make_unique<JpegSource>(input);
    const std::uint64_t picture_bytes = source->picture_bytes();
    return {.raster = std::move(source), .picture_bytes = picture_bytes};
}

}  // namespace veskaro
