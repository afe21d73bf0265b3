// Fixtures of every picture format, written by each format's own library, and ICC profiles made
// with lcms2; declared in test_support.h. Each part is built only with its library.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "icon/sources/picture_source.h"
#include "support/test_support.h"

#if VESKARO_HAVE_JPEG
#include <jpeglib.h>
#endif
#if VESKARO_HAVE_WEBP
#include <webp/encode.h>
#include <webp/mux.h>
#endif
#if VESKARO_HAVE_GIF
#include <gif_lib.h>
#endif
#if VESKARO_HAVE_LCMS2
#include <lcms2.h>
#endif

#include <gtest/gtest.h>

namespace veskaro::testing {

// Builds a JPEG APP1 payload: the Exif signature, a TIFF header in the chosen byte order, and a
// directory whose single entry holds the orientation. The value isn't range-checked, so a test may
// pass one outside 1 to 8.
Bytes exif_with_orientation(int orientation, bool big_endian) {
    Bytes exif;
    // Appends the low bytes of value in the file's byte order: put(0x0112, 2) gives 01 12 when
    // big-endian and 12 01 when little-endian.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) {
            const int shift = big_endian ? 8 * (bytes - 1 - k) : 8 * k;
            exif.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    // The explicit length keeps the two NULs, at the first of which a view made from the bare
    // literal would end.
    for (char c : std::string_view("Exif\0\0", 6)) exif.push_back(static_cast<std::uint8_t>(c));
    const std::uint8_t order = big_endian ? 'M' : 'I';
    exif.push_back(order);
    exif.push_back(order);
    put(42, 2);
    // Offsets count from the byte order mark, not from the Exif signature: 2 bytes of mark, 2 of
    // the number 42 and 4 of this offset make 8.
    put(8, 4);                                        // IFD0 right after the header
    put(1, 2);                                        // one entry
    put(0x0112, 2);                                   // Orientation
    put(3, 2);                                        // SHORT
    put(1, 4);                                        // one value
    // Written as 2 bytes and then 2 of padding, because a big-endian put(6, 4) would give 00 00 00
    // 06, whose first two bytes read as a SHORT of 0.
    put(static_cast<std::uint32_t>(orientation), 2);  // left-aligned in its 4-byte field
    put(0, 2);
    put(0, 4);  // no next IFD
    return exif;
}

// Compresses in one call at the fastest level, and throws if zlib can't start or doesn't finish
// the stream.
Bytes gzip(const Bytes& bytes) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("zlib failed");
    }
    // The bound is asked for after deflateInit2, so that it reflects these settings. Room for the
    // whole result is what lets the single deflate call below reach Z_STREAM_END.
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out belongs to the stream, so it is read before deflateEnd; the status is checked only
    // after that, so that a failure releases the stream too.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib failed");
    return out;
}

namespace {

// Makes one word of a POSIX shell from any path. Nothing is special within single quotes but the
// quote itself, which closes the string, is added escaped, and reopens it: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Replaces every occurrence, going on after the inserted text, so a replacement that contains the
// mark isn't replaced again. The mark must not be empty: an empty one is found at every position
// and the loop wouldn't end.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Binary PPM (P6) or PGM (P5) with a maxval of 255, as djpeg writes them.
RgbaImage read_pnm(const Bytes& file) {
    std::size_t at = 0;
    // Skips blanks, then reads a decimal number and leaves the position on the byte after its last
    // digit. Without a digit it gives 0, which as a maxval is refused below.
    const auto number = [&]() {
        while (at < file.size() && std::isspace(file[at])) ++at;
        std::uint32_t value = 0;
        while (at < file.size() && std::isdigit(file[at])) value = value * 10 + (file[at++] - '0');
        return value;
    };
    if (file.size() < 2 || file[0] != 'P' || (file[1] != '5' && file[1] != '6')) {
        throw std::runtime_error("not a binary PNM");
    }
    const int channels = file[1] == '6' ? 3 : 1;
    at = 2;
    // Initialisers in braces are evaluated from left to right, so the first number read is the
    // width and the second the height, as the header has them.
    RgbaImage image{number(), number(), {}};
    if (number() != 255) throw std::runtime_error("PNM of more than 8 bits");
    // Exactly one byte is skipped: the first sample may itself have the value of a blank, and
    // skipping a run of them would shift the picture.
    ++at;  // the single blank after the header
    const std::size_t pixels = std::size_t{image.width} * image.height;
    if (file.size() < at + pixels * channels) throw std::runtime_error("short PNM");
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &file[at + i * channels];
        // The indices serve both kinds: with 3 channels they are 0, 1, 2, and with 1 channel all
        // are 0, which repeats the grey. Alpha is always opaque.
        image.pixels.insert(image.pixels.end(), {p[0], p[channels / 2], p[channels - 1], 255});
    }
    return image;
}

}  // namespace

// Has an outside program decode the input, as a second opinion on a picture. The command names its
// files as {in} and {out}; the ending of output_name decides how the result is read back. A
// command that fails marks the test as failed and gives an empty image, so callers go on running.
RgbaImage decoded_by(const std::string& command, const Bytes& input,
                     const std::string& output_name) {
    TemporaryFolder folder;
    write_file(folder / "input", input);
    std::string line = command;
    // The paths are quoted here, so the command must leave its placeholders unquoted.
    replace_all(line, "{in}", shell_quoted((folder / "input").string()));
    replace_all(line, "{out}", shell_quoted((folder / output_name).string()));
    if (std::system(line.c_str()) != 0) {
        ADD_FAILURE() << "failed: " << line;
        return {};
    }
    const Bytes output = read_file(folder / output_name);
    if (output_name.ends_with(".pnm")) return read_pnm(output);
    return decode_picture(output, output_name);
}

#if VESKARO_HAVE_JPEG
// Encodes tightly packed rows, top row first, with 1 component for grey, 3 for RGB and any other
// count taken as CMYK. The file grows in a buffer that libjpeg allocates and this function frees.
Bytes write_jpeg(std::uint32_t width, std::uint32_t height, int components, const Bytes& samples,
                 const JpegOptions& options) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // a fixture that cannot be written ends the test run
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&cinfo, &buffer, &length);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    // The defaults depend on the input colour space, so that is set first; they also overwrite
    // quality, scan script and coding, so the options come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // Markers can be written only between jpeg_start_compress and the first scanline. The Exif
    // bytes go out as one APP1 marker, so they must fit in its 16-bit length;
    // jpeg_write_icc_profile splits a long profile over several markers itself.
    if (!options.exif.empty()) {
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif.data(),
                          static_cast<unsigned>(options.exif.size()));
    }
    if (!options.icc_profile.empty()) {
        jpeg_write_icc_profile(&cinfo, options.icc_profile.data(),
                               static_cast<unsigned>(options.icc_profile.size()));
    }
    const std::size_t row_bytes = std::size_t{width} * components;
    while (cinfo.next_scanline < height) {
        // The library advances next_scanline with each row it takes, which both ends the loop and
        // selects the next row.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[cinfo.next_scanline * row_bytes]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffer and length are final only once jpeg_finish_compress has flushed the output.
    // Destroying the compressor doesn't free the buffer, so it is copied and freed here.
    Bytes file(buffer, buffer + length);
    std::free(buffer);
    return file;
}
#endif

#if VESKARO_HAVE_WEBP
namespace {

// Copies the bytes out and frees the library's memory, leaving data empty.
Bytes take(WebPData& data) {
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

// Encodes a still picture of 4 bytes a pixel without row padding. Quality counts only for lossy
// encoding. Even the lossless call may change the colour of fully transparent pixels, so tests
// should compare those by alpha alone.
Bytes encoded_webp(const RgbaImage& picture, bool lossless, float quality) {
    std::uint8_t* output = nullptr;
    const int stride = static_cast<int>(picture.width * 4);
    const std::size_t length =
        lossless ? WebPEncodeLosslessRGBA(picture.pixels.data(), static_cast<int>(picture.width),
                                          static_cast<int>(picture.height), stride, &output)
                 : WebPEncodeRGBA(picture.pixels.data(), static_cast<int>(picture.width),
                                  static_cast<int>(picture.height), stride, quality, &output);
    if (length == 0) throw std::runtime_error("WebP encoding failed");
    Bytes bytes(output, output + length);
    WebPFree(output);
    return bytes;
}

}  // namespace

// Without metadata the encoder's plain file is returned; a profile or Exif data needs the extended
// container, which the mux assembles around the same bitstream.
Bytes write_webp(const RgbaImage& picture, const WebpOptions& options) {
    Bytes plain = encoded_webp(picture, options.lossless, options.quality);
    if (options.exif.empty() && options.icc_profile.empty()) return plain;
    const WebPData image{plain.data(), plain.size()};
    WebPMux* mux = WebPMuxCreate(&image, 1);
    if (!options.icc_profile.empty()) {
        const WebPData icc{options.icc_profile.data(), options.icc_profile.size()};
        WebPMuxSetChunk(mux, "ICCP", &icc, 1);
    }
    if (!options.exif.empty()) {
        const WebPData exif{options.exif.data(), options.exif.size()};
        WebPMuxSetChunk(mux, "EXIF", &exif, 1);
    }
    WebPData assembled{};
    // The status is kept so that the mux is deleted before a failure throws.
    const WebPMuxError status = WebPMuxAssemble(mux, &assembled);
    WebPMuxDelete(mux);
    if (status != WEBP_MUX_OK) throw std::runtime_error("WebP mux failed");
    return take(assembled);
}

// Encodes each frame losslessly and shows it for 100 ms. With no blending, a frame's transparent
// pixels replace what lies under them; with no disposal, what lies outside its rectangle stays.
// The container stores halved offsets, so they must be even: an x of 3 would land at 2.
Bytes write_animated_webp(std::uint32_t canvas_width, std::uint32_t canvas_height,
                          const std::vector<WebpFrame>& frames) {
    WebPMux* mux = WebPMuxNew();
    WebPMuxSetCanvasSize(mux, static_cast<int>(canvas_width), static_cast<int>(canvas_height));
    const WebPMuxAnimParams params{0x00000000, 0};  // transparent background, loop forever
    WebPMuxSetAnimationParams(mux, &params);
    for (const WebpFrame& frame : frames) {
        const Bytes bitstream = encoded_webp(frame.picture, true, 100);
        WebPMuxFrameInfo info{};
        info.bitstream = {bitstream.data(), bitstream.size()};
        info.x_offset = static_cast<int>(frame.x);
        info.y_offset = static_cast<int>(frame.y);
        info.duration = 100;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        // The final 1 has the mux copy the bitstream, which is destroyed at the end of this
        // iteration while the mux is assembled after the loop.
        if (WebPMuxPushFrame(mux, &info, 1) != WEBP_MUX_OK) {
            throw std::runtime_error("WebP frame failed");
        }
    }
    WebPData assembled{};
    const WebPMuxError status = WebPMuxAssemble(mux, &assembled);
    WebPMuxDelete(mux);
    if (status != WEBP_MUX_OK) throw std::runtime_error("WebP mux failed");
    return take(assembled);
}
#endif

#if VESKARO_HAVE_GIF
namespace {

// The write callback of giflib: UserData is the byte vector given to EGifOpen. Returning anything
// but the full length would count as a failed write.
int append_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

}  // namespace

// Writes frames of palette indices, one byte a pixel, that share one global palette of RGB
// triples. The number of colours must be a power of two, or giflib makes no colour map: 12 bytes
// give 4 colours.
Bytes write_gif(std::uint32_t screen_width, std::uint32_t screen_height,
                const std::vector<std::uint8_t>& palette, const std::vector<GifFrame>& frames) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_bytes, &error);
    // Selects GIF89a, which has the graphics control extension used below. It must come before the
    // screen descriptor, since the version is written with that.
    EGifSetGifVersion(gif, true);
    const int colours = static_cast<int>(palette.size() / 3);
    ColorMapObject* map = GifMakeMapObject(colours, nullptr);
    std::memcpy(map->Colors, palette.data(), palette.size());
    EGifPutScreenDesc(gif, static_cast<int>(screen_width), static_cast<int>(screen_height), 8, 0,
                      map);
    for (const GifFrame& frame : frames) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        // In hundredths of a second, so 0.1 s a frame.
        control.DelayTime = 10;
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        // A graphics control extension applies to the image that follows it, so it is written
        // before the frame's descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        EGifPutImageDesc(gif, static_cast<int>(frame.left), static_cast<int>(frame.top),
                         static_cast<int>(frame.width), static_cast<int>(frame.height),
                         frame.interlaced, nullptr);
        // An interlaced frame's rows go out in the order of its four passes.
        std::vector<std::uint32_t> order;
        if (frame.interlaced) {
            // For a height of 10 the passes give rows 0 8, then 4, then 2 6, then 1 3 5 7 9. The
            // library only sets the interlace flag and writes rows as they come, so the reordering
            // has to be done here.
            for (auto [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}}) {
                for (std::uint32_t y = start; y < frame.height; y += step) order.push_back(y);
            }
        } else {
            for (std::uint32_t y = 0; y < frame.height; ++y) order.push_back(y);
        }
        for (std::uint32_t y : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(&frame.indices[y * frame.width]),
                        static_cast<int>(frame.width));
        }
    }
    GifFreeMapObject(map);
    // Closing writes the trailer through the callback, so out is complete only after this.
    EGifCloseFile(gif, &error);
    return out;
}
#endif

#if VESKARO_HAVE_LCMS2
namespace {

// Serialises and closes the profile, which the caller must not use afterwards. The first call,
// without a buffer, only asks for the length.
Bytes saved(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    cmsSaveProfileToMem(profile, nullptr, &length);
    Bytes bytes(length);
    cmsSaveProfileToMem(profile, bytes.data(), &length);
    cmsCloseProfile(profile);
    return bytes;
}

cmsToneCurve* srgb_curve() {
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

}  // namespace

// An sRGB-like profile whose first primary is green's and second red's, so a stored (255, 0, 0)
// means green. A reader that ignores the profile shows red, which makes the difference plain to a
// test.
Bytes swapped_red_green_profile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = srgb_curve();
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return saved(profile);
}

// Grey samples proportional to light: 128 is about half the light, which sRGB stores as about 188.
Bytes linear_grey_profile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return saved(profile);
}

// Builds an output profile that reads cyan ink as magenta and the reverse. It has tables only from
// CMYK to Lab, so it serves as the source of a conversion, not as its destination.
Bytes swapped_cyan_magenta_profile() {
    // A 2-point grid from CMYK to the Lab of the ideal-ink colour, cyan and magenta swapped.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM to_lab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_16,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsUInt16Number table[16 * 3];
    for (int node = 0; node < 16; ++node) {  // C varies slowest, K fastest
        // The bits of node are the four inks. Red is taken from m and green from c, the reverse of
        // real inks: node 8 is pure cyan and gives (255, 0, 255), magenta. Any node with k set is
        // black.
        const int c = node >> 3 & 1, m = node >> 2 & 1, y = node >> 1 & 1, k = node & 1;
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>((1 - m) * (1 - k) * 255),
                                     static_cast<std::uint8_t>((1 - c) * (1 - k) * 255),
                                     static_cast<std::uint8_t>((1 - y) * (1 - k) * 255)};
        cmsDoTransform(to_lab, rgb, &table[node * 3], 1);
    }
    cmsDeleteTransform(to_lab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);

    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // The lutAtoBType that stores it needs curves around the grid, identities here.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    // Two points on each of 4 axes with 3 outputs make 2^4 * 3 = 48 values, the size of table;
    // mixtures between the corners are interpolated.
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocCLut16bit(nullptr, 2, 4, 3, table));
    cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    // The same table serves the perceptual and the relative colorimetric tag, so either intent
    // gives the same colours. The profile keeps its own copy, so the pipeline is freed after.
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsWriteTag(profile, cmsSigAToB1Tag, pipeline);
    cmsPipelineFree(pipeline);
    return saved(profile);
}
#endif

// Writes an ICC profile by hand, big-endian throughout, whose one multi-process tag lists the same
// element repeats times. The data is stored once, so each repeat adds 8 bytes to the file however
// large the element is, while a reader that loads every entry separately needs memory for each.
Bytes repeated_element_profile(std::uint32_t repeats, bool grid) {
    Bytes element;
    const auto put32 = [](Bytes& out, std::uint32_t value) {
        for (int k = 24; k >= 0; k -= 8) out.push_back(static_cast<std::uint8_t>(value >> k));
    };
    const auto put_float = [&](Bytes& out, float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put32(out, bits);
    };
    const auto put_type = [](Bytes& out, std::string_view type) {
        for (const char c : type) out.push_back(static_cast<std::uint8_t>(c));
    };
    put_type(element, grid ? "clut" : "matf");
    put32(element, 0);
    put32(element, 3 << 16 | 3);  // 3 inputs, 3 outputs
    if (grid) {
        // The grid sizes take 16 bytes, one for each possible input; the 13 that aren't used stay
        // 0.
        const Bytes points = {33, 33, 33, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        element.insert(element.end(), points.begin(), points.end());
        // 33^3 nodes of 3 floats are 431,244 bytes, all zero, so every input maps to 0.
        element.resize(element.size() + 33 * 33 * 33 * 3 * 4, 0);
    } else {
        // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix; with the zero offsets after
        // it, the element passes colours through unchanged.
        for (int k = 0; k < 9; ++k) put_float(element, k % 4 == 0 ? 1.0f : 0.0f);
        for (int k = 0; k < 3; ++k) put_float(element, 0.0f);
    }
    Bytes tag;
    put_type(tag, "mpet");
    put32(tag, 0);
    put32(tag, 3 << 16 | 3);
    put32(tag, repeats);
    for (std::uint32_t k = 0; k < repeats; ++k) {
        // Positions count from the start of the tag: 16 bytes of header and 8 for each entry, so
        // 32 for two repeats.
        put32(tag, 16 + 8 * repeats);  // every entry points at the one element
        put32(tag, static_cast<std::uint32_t>(element.size()));
    }
    tag.insert(tag.end(), element.begin(), element.end());

    Bytes profile;
    // The size of the whole file: the 128-byte header, the tag count, one 12-byte directory entry
    // and the tag.
    put32(profile, static_cast<std::uint32_t>(128 + 4 + 12 + tag.size()));
    put_type(profile, "lcms");
    put32(profile, 0x04300000);
    for (const char* type : {"mntr", "RGB ", "XYZ "}) put_type(profile, type);
    // The fields so far take 24 bytes; padding to 36 puts the signature at the fixed place where
    // readers look for it.
    profile.resize(36, 0);  // the date
    put_type(profile, "acsp");
    profile.resize(68, 0);
    // The D50 white point in 16.16 fixed point: 63190 / 65536 is 0.9642, then 1.0 and 0.8249.
    for (const std::uint32_t d50 : {63190u, 65536u, 54061u}) put32(profile, d50);
    profile.resize(128, 0);
    put32(profile, 1);  // one tag
    put_type(profile, "D2B1");
    // The tag's offset from the start of the file, 144, right after the directory.
    put32(profile, 128 + 4 + 12);
    put32(profile, static_cast<std::uint32_t>(tag.size()));
    profile.insert(profile.end(), tag.begin(), tag.end());
    return profile;
}

}  // namespace veskaro::testing
