#include "svg_helper/drawing.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "svg_helper/guards.h"

namespace veskaro::svg_helper {
namespace {

struct GObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// A drawing during which any allocation failed may lack a part (librsvg leaves out an image it
// could not allocate), so it is refused whole.
void refuse_after_failed_allocation() {
    if (allocation_failed()) throw DrawingFailure{svg_protocol::Status::out_of_memory, {}};
}

// The failure for librsvg's words on a document it could not load. libxml2's faults come in
// one of two forms, which say where the fault is and which it is:
//   "XML parse error: Error domain D code C on line L column N of FILE: MESSAGE"
//   "XML parse error: error code=C (D) in FILE:L:N: MESSAGE"
// and are sent apart, with the message alone as the words; anything else is sent as it is.
DrawingFailure loading_failure(const std::string& text) {
    constexpr std::string_view syntax = "XML parse error: ";
    if (!std::string_view(text).starts_with(syntax)) {
        return {svg_protocol::Status::damaged, text};
    }
    DrawingFailure failure{svg_protocol::Status::syntax_error, text.substr(syntax.size())};
    unsigned domain = 0, code = 0, line = 0, column = 0;
    int message = -1;
    const char* rest = text.c_str() + syntax.size();
    if (std::sscanf(rest, "Error domain %u code %u on line %u column %u of %*[^:]: %n", &domain,
                    &code, &line, &column, &message) == 4 ||
        std::sscanf(rest, "error code=%u (%u) in %*[^:]:%u:%u: %n", &code, &domain, &line, &column,
                    &message) == 4) {
        failure.syntax_error = code;
        failure.line = line;
        failure.column = column;
        if (message >= 0) failure.text = rest + message;
    }
    return failure;
}

// Whether the document's width or height is given as 0, in any unit, which disables its drawing.
bool has_no_area(RsvgHandle* handle) {
    gboolean has_width = FALSE, has_height = FALSE;
    RsvgLength width{}, height{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, nullptr,
                                         nullptr);
    return (has_width && width.length == 0) || (has_height && height.length == 0);
}

}  // namespace

struct SvgDocument::State {
    GObjectPtr<RsvgHandle> handle;
    RsvgRectangle viewport{};  // what the whole document is rendered into
    RsvgRectangle frame{};     // the part of it that fills the area asked for
};

SvgDocument::SvgDocument(std::span<const std::uint8_t> text, const std::filesystem::path& base_file)
    : state_(std::make_unique<State>()) {
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(
        text.data(), static_cast<gssize>(text.size()), nullptr));
    GObjectPtr<GFile> base;
    // GLib's file names: the native bytes on Linux, UTF-8 on Windows.
    const std::u8string base_name = base_file.u8string();
    if (!base_file.empty()) {
        base.reset(g_file_new_for_path(reinterpret_cast<const char*>(base_name.c_str())));
    }
    GError* raw_error = nullptr;
    state_->handle.reset(rsvg_handle_new_from_stream_sync(
        stream.get(), base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &raw_error));
    const ErrorPtr error(raw_error);
    refuse_after_failed_allocation();
    if (!state_->handle) throw loading_failure(error ? error->message : "");
    RsvgHandle* handle = state_->handle.get();
    if (has_no_area(handle)) throw DrawingFailure{svg_protocol::Status::nothing_to_draw, {}};
    rsvg_handle_set_dpi(handle, 96);

    double w = 0, h = 0;
    gboolean has_viewbox = FALSE;
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &has_viewbox,
                                         &viewbox);
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0 && h > 0) {
        state_->viewport = {0, 0, w, h};
        state_->frame = state_->viewport;
    } else if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) {
        state_->viewport = {0, 0, viewbox.width, viewbox.height};
        state_->frame = state_->viewport;
    } else {
        // No size of its own: what it draws, measured in a viewport that gives percentages
        // something to resolve against.
        state_->viewport = {0, 0, 100, 100};
        RsvgRectangle ink{};
        GError* geometry_error = nullptr;
        const bool measured = rsvg_handle_get_geometry_for_layer(handle, nullptr, &state_->viewport,
                                                                 &ink, nullptr, &geometry_error);
        const ErrorPtr owned(geometry_error);
        refuse_after_failed_allocation();
        state_->frame = measured && ink.width > 0 && ink.height > 0 ? ink : state_->viewport;
    }
}

SvgDocument::~SvgDocument() = default;

double SvgDocument::width() const { return state_->frame.width; }
double SvgDocument::height() const { return state_->frame.height; }

std::vector<std::uint8_t> SvgDocument::draw(const svg_protocol::DrawRequest& request) {
    const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(request.width), static_cast<int>(request.height)));
    const std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    const RsvgRectangle& frame = state_->frame;
    cairo_translate(cr.get(), request.x, request.y);
    cairo_scale(cr.get(), request.area_width / frame.width, request.area_height / frame.height);
    cairo_translate(cr.get(), -frame.x, -frame.y);

    GError* raw_error = nullptr;
    const bool drawn =
        rsvg_handle_render_document(state_->handle.get(), cr.get(), &state_->viewport, &raw_error);
    const ErrorPtr error(raw_error);
    refuse_after_failed_allocation();
    const cairo_status_t status = cairo_status(cr.get());
    if (status == CAIRO_STATUS_NO_MEMORY) {
        throw DrawingFailure{svg_protocol::Status::out_of_memory, {}};
    }
    if (!drawn || status != CAIRO_STATUS_SUCCESS) {
        throw DrawingFailure{svg_protocol::Status::drawing_failed,
                             error ? error->message : cairo_status_to_string(status)};
    }
    cairo_surface_flush(surface.get());

    // Cairo keeps premultiplied ARGB in native-endian 32-bit words; straight RGBA is recovered
    // with rounding, the way cairo's own PNG writer does it, and alpha 0 gets colour 0.
    std::vector<std::uint8_t> pixels(std::size_t{request.width} * request.height * 4);
    const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    std::uint8_t* out = pixels.data();
    for (std::uint32_t y = 0; y < request.height; ++y) {
        for (std::uint32_t x = 0; x < request.width; ++x, out += 4) {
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
    return pixels;
}

}  // namespace veskaro::svg_helper
