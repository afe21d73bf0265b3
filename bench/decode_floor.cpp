// The floor of any icon builder: read a PNG file and decode it to 8-bit RGBA with libspng,
// nothing more. Usage: decode_floor FILE
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_floor FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::vector<char> file(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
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
