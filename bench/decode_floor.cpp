// The floor of any icon builder: read a picture file and decode it whole to 8-bit RGBA with its
// format's library (libspng for PNG, libjpeg-turbo with its standard settings for JPEG), nothing
// more. Usage: decode_floor FILE
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#if VESKARO_HAVE_JPEG
#include <jpeglib.h>
#endif

namespace {

int decode_png(const std::vector<char>& file) {
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_buffer(ctx, file.data(), file.size());
    std::size_t length = 0;
    int error = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &length);
    std::vector<unsigned char> pixels(error ? 0 : length);
    if (!error) {
        error = spng_decode_image(ctx, pixels.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    spng_ctx_free(ctx);
    if (error) {
        std::fprintf(stderr, "decode_floor: %s\n", spng_strerror(error));
        return 1;
    }
    std::printf("%zu\n", pixels.size());
    return 0;
}

#if VESKARO_HAVE_JPEG
// A damaged file ends the program through libjpeg's own error handler.
int decode_jpeg(const std::vector<char>& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    const std::size_t row_bytes = std::size_t{cinfo.output_width} * 4;
    std::vector<unsigned char> pixels(row_bytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &pixels[cinfo.output_scanline * row_bytes];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::printf("%zu\n", pixels.size());
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_floor FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::vector<char> file(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
#if VESKARO_HAVE_JPEG
    if (file.size() >= 2 && file[0] == '\xff' && file[1] == '\xd8') return decode_jpeg(file);
#endif
    return decode_png(file);
}
