// SVG and gzip-compressed SVGZ through librsvg, drawn onto cairo image surfaces: each size is
// drawn from the document at exactly that size. The document's own rectangle is its size in
// pixels when width and height are absolute, else its viewBox, else the extent of what it
// draws; that rectangle is mapped onto the area asked for, stretched if their proportions
// differ, as `rsvg-convert -w N -h N` does.
//
// Loading: resources (images, XInclude, style sheets) are resolved by librsvg's own policy
// against the picture's file, which allows data: URLs and files in that file's folder or below,
// and nothing else, never the network; a document given as bytes alone may load no file.
//
// Damage: a document librsvg cannot parse fails with its words; so does a drawing that fails.
//
// Memory and time: the document is refused above limits::svg_document_bytes (SVGZ is inflated
// here, so the bound holds after inflating); librsvg holds the element tree and bounds the
// elements loaded and referenced; each drawing needs one canvas of 4 bytes a pixel. GLib and
// librsvg abort instead of failing when memory runs out, which these bounds keep away.
//
// librsvg brings some forty libraries (GLib, cairo, Pango, HarfBuzz, libxml2, ICU with its 30 MB
// of data), so it is loaded when the first SVG is read, not when the program starts: a program
// that reads PNGs starts as small as ever, and a system without librsvg, or without the memory
// to load it, gets a message instead of a program that cannot start. dlopen is the only
// OS-specific call here; this file is built where librsvg is, which is Linux.
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "icon/file_io.h"
#include "icon/limits.h"
#include "icon/messages.h"
#include "icon/sources/loaders.h"

namespace veskaro {
namespace {

// The functions used from librsvg and the libraries under it, found in the loaded library.
struct Rsvg {
#define VESKARO_RSVG_FUNCTION(name) decltype(&::name) name = nullptr;
#define VESKARO_RSVG_FUNCTIONS(F)               \
    F(g_memory_input_stream_new_from_data)      \
    F(g_file_new_for_path)                      \
    F(g_object_unref)                           \
    F(g_error_free)                             \
    F(rsvg_handle_new_from_stream_sync)         \
    F(rsvg_handle_set_dpi)                      \
    F(rsvg_handle_get_intrinsic_dimensions)     \
    F(rsvg_handle_get_intrinsic_size_in_pixels) \
    F(rsvg_handle_get_geometry_for_layer)       \
    F(rsvg_handle_render_document)              \
    F(cairo_image_surface_create)               \
    F(cairo_surface_status)                     \
    F(cairo_surface_flush)                      \
    F(cairo_surface_destroy)                    \
    F(cairo_image_surface_get_data)             \
    F(cairo_image_surface_get_stride)           \
    F(cairo_create)                             \
    F(cairo_translate)                          \
    F(cairo_scale)                              \
    F(cairo_status)                             \
    F(cairo_status_to_string)                   \
    F(cairo_destroy)
    VESKARO_RSVG_FUNCTIONS(VESKARO_RSVG_FUNCTION)
#undef VESKARO_RSVG_FUNCTION
    std::string failure;  // why the library could not be loaded, or empty
};

// Loaded once for the life of the process and never changed after; the loader's own lock makes
// the first use from two threads safe.
const Rsvg& rsvg() {
    static const Rsvg library = [] {
        Rsvg loaded;
        void* handle = dlopen(VESKARO_RSVG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* text = dlerror();
            loaded.failure = text ? text : VESKARO_RSVG_LIBRARY;
            return loaded;
        }
#define VESKARO_RSVG_FIND(name)                                                  \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(handle, #name)); \
    if (!loaded.name && loaded.failure.empty()) loaded.failure = "no " #name;
        VESKARO_RSVG_FUNCTIONS(VESKARO_RSVG_FIND)
#undef VESKARO_RSVG_FIND
        return loaded;
    }();
    return library;
}

struct GObjectUnref {
    void operator()(void* object) const { rsvg().g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { rsvg().g_error_free(error); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { rsvg().cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { rsvg().cairo_destroy(cr); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

IconError too_big_document(const std::string& source_name) {
    return reading_failure(source_name, "SVG文档太大（超过 " +
                                            std::to_string(limits::svg_document_bytes >> 20) +
                                            " MB），无法读取");
}

// An SVGZ document inflated, refused once it grows beyond the document bound.
std::vector<std::uint8_t> inflate_document(std::span<const std::uint8_t> data,
                                           const std::string& source_name) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    std::vector<std::uint8_t> out;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (out.size() >= limits::svg_document_bytes) throw too_big_document(source_name);
        const std::size_t have = out.size();
        out.resize(std::min(limits::svg_document_bytes, std::max<std::size_t>(2 * have, 1 << 16)));
        stream.next_out = out.data() + have;
        stream.avail_out = static_cast<uInt>(out.size() - have);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        if (status == Z_MEM_ERROR) throw std::bad_alloc();
        if (status != Z_OK && status != Z_STREAM_END) {
            const std::string text = stream.msg ? stream.msg : "incomplete gzip stream";
            throw reading_failure(source_name, damaged_cause("SVGZ", text));
        }
    }
    return out;
}

class SvgSource final : public VectorSource {
  public:
    SvgSource(const SourceInput& input);

    double width() const override { return frame_.width; }
    double height() const override { return frame_.height; }
    RgbaImage draw(IconSize canvas, const DrawingArea& area) override;

  private:
    std::string source_name_;
    GObjectPtr<RsvgHandle> handle_;
    RsvgRectangle viewport_{};  // what the whole document is rendered into
    RsvgRectangle frame_{};     // the part of it that fills the area asked for
};

SvgSource::SvgSource(const SourceInput& input) : source_name_(input.source_name) {
    const Rsvg& lib = rsvg();
    if (!lib.failure.empty()) {
        // The loader words memory that ran out while mapping a library in its own way.
        const bool short_of_memory = lib.failure.find("failed to map") != std::string::npos ||
                                     lib.failure.find("Cannot allocate") != std::string::npos;
        throw reading_failure(source_name_, std::string(short_of_memory ? "内存不足，" : "") +
                                                "无法加载SVG绘制库（" + lib.failure +
                                                "），不能读取SVG文档");
    }
    std::span<const std::uint8_t> document = input.data;
    std::vector<std::uint8_t> inflated;
    if (document.size() >= 2 && document[0] == 0x1f && document[1] == 0x8b) {
        inflated = inflate_document(document, source_name_);
        document = inflated;
    }
    if (document.size() > limits::svg_document_bytes) throw too_big_document(source_name_);

    GObjectPtr<GInputStream> stream(
        lib.g_memory_input_stream_new_from_data(document.data(), document.size(), nullptr));
    GObjectPtr<GFile> base;
    if (!input.base_file.empty()) {
        base.reset(lib.g_file_new_for_path(path_to_utf8(input.base_file).c_str()));
    }
    GError* raw_error = nullptr;
    handle_.reset(lib.rsvg_handle_new_from_stream_sync(
        stream.get(), base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &raw_error));
    const ErrorPtr error(raw_error);
    if (!handle_) {
        throw reading_failure(source_name_,
                              damaged_cause("SVG", error ? error->message : "cannot be parsed"));
    }
    lib.rsvg_handle_set_dpi(handle_.get(), 96);

    double w = 0, h = 0;
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    lib.rsvg_handle_get_intrinsic_dimensions(handle_.get(), nullptr, nullptr, nullptr, nullptr,
                                             &has_viewbox, &viewbox);
    if (lib.rsvg_handle_get_intrinsic_size_in_pixels(handle_.get(), &w, &h) && w > 0 && h > 0) {
        viewport_ = {0, 0, w, h};
        frame_ = viewport_;
    } else if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
        viewport_ = {0, 0, viewbox.width, viewbox.height};
        frame_ = viewport_;
    } else {
        // No size of its own: what it draws, measured in a viewport that gives percentages
        // something to resolve against.
        viewport_ = {0, 0, 100, 100};
        RsvgRectangle ink{};
        GError* geometry_error = nullptr;
        const bool measured = lib.rsvg_handle_get_geometry_for_layer(
            handle_.get(), nullptr, &viewport_, &ink, nullptr, &geometry_error);
        const ErrorPtr owned(geometry_error);
        frame_ = measured && ink.width > 0 && ink.height > 0 ? ink : viewport_;
    }
}

RgbaImage SvgSource::draw(IconSize canvas, const DrawingArea& area) {
    const Rsvg& lib = rsvg();
    const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(lib.cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(canvas.width), static_cast<int>(canvas.height)));
    if (lib.cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    const std::unique_ptr<cairo_t, CairoDestroy> cr(lib.cairo_create(surface.get()));
    lib.cairo_translate(cr.get(), area.x, area.y);
    lib.cairo_scale(cr.get(), area.width / frame_.width, area.height / frame_.height);
    lib.cairo_translate(cr.get(), -frame_.x, -frame_.y);

    GError* raw_error = nullptr;
    const bool drawn =
        lib.rsvg_handle_render_document(handle_.get(), cr.get(), &viewport_, &raw_error);
    const ErrorPtr error(raw_error);
    if (lib.cairo_status(cr.get()) == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
    if (!drawn || lib.cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        const std::string text =
            error ? error->message : lib.cairo_status_to_string(lib.cairo_status(cr.get()));
        throw reading_failure(source_name_, "SVG文档绘制失败（" + text + "）");
    }
    lib.cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied ARGB in native-endian 32-bit words; straight RGBA is recovered
    // with rounding, the way cairo's own PNG writer does it, and alpha 0 gets colour 0.
    RgbaImage image{canvas.width, canvas.height,
                    Bytes(std::size_t{canvas.width} * canvas.height * 4)};
    const std::uint8_t* data = lib.cairo_image_surface_get_data(surface.get());
    const int stride = lib.cairo_image_surface_get_stride(surface.get());
    std::uint8_t* out = image.pixels.data();
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
        for (std::uint32_t x = 0; x < canvas.width; ++x, out += 4) {
            std::uint32_t pixel;
            std::memcpy(&pixel, data + std::size_t{y} * stride + 4 * std::size_t{x}, 4);
            const std::uint32_t alpha = pixel >> 24;
            if (alpha == 0) {
                std::memset(out, 0, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t premultiplied = pixel >> (16 - 8 * c) & 0xff;
                out[c] = static_cast<std::uint8_t>(
                    std::min<std::uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
            }
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return image;
}

}  // namespace

OpenedPicture open_svg(const SourceInput& input) {
    return {.vector = std::make_unique<SvgSource>(input)};
}

}  // namespace veskaro
