#include "icon/sources/colour.h"

#include <new>
#include <stdexcept>

#if VESKARO_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace veskaro {

#if VESKARO_HAVE_LCMS2

namespace {

// Each conversion has a context of its own, so nothing is shared between jobs and no handler
// is installed globally; lcms2's default is to report nothing, and every failure shows in a
// null result.
struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;
using TransformHandle = std::unique_ptr<void, TransformDeleter>;

Context new_context() {
    Context context(cmsCreateContext(nullptr, nullptr));
    if (!context) throw std::bad_alloc();
    return context;
}

// Ideal complementary inks as a device link from CMYK to sRGB: each channel is the product of
// its own ink's and black's remainders, which a 2-point grid gives exactly, because lcms2
// interpolates CMYK linearly along each ink.
Profile complementary_ink_link(cmsContext context) {
    Profile link(cmsCreateProfilePlaceholder(context));
    if (!link) throw std::bad_alloc();
    cmsSetProfileVersion(link.get(), 4.3);
    cmsSetDeviceClass(link.get(), cmsSigLinkClass);
    cmsSetColorSpace(link.get(), cmsSigCmykData);
    cmsSetPCS(link.get(), cmsSigRgbData);

    cmsUInt16Number table[16 * 3];
    for (int node = 0; node < 16; ++node) {  // C varies slowest, K fastest
        const int c = node >> 3 & 1, m = node >> 2 & 1, y = node >> 1 & 1, k = node & 1;
        table[node * 3 + 0] = (1 - c) * (1 - k) * 0xffff;
        table[node * 3 + 1] = (1 - m) * (1 - k) * 0xffff;
        table[node * 3 + 2] = (1 - y) * (1 - k) * 0xffff;
    }
    cmsPipeline* pipeline = cmsPipelineAlloc(context, 4, 3);
    if (!pipeline) throw std::bad_alloc();
    cmsStage* grid = cmsStageAllocCLut16bit(context, 2, 4, 3, table);
    const bool written = grid && cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, grid) &&
                         cmsWriteTag(link.get(), cmsSigAToB0Tag, pipeline);
    if (grid && !written) cmsStageFree(grid);
    cmsPipelineFree(pipeline);
    if (!written) throw std::bad_alloc();
    return link;
}

}  // namespace

struct ColourConversion::Transform {
    Context context;  // outlives the handle below
    TransformHandle handle;
    bool opaque_output = false;  // CMYK has no alpha: the fourth byte is set to 255 afterwards
};

std::unique_ptr<ColourConversion> ColourConversion::to_srgb(std::span<const std::uint8_t> profile,
                                                            PixelLayout layout, bool grey) {
    if (profile.empty()) return nullptr;
    auto transform = std::make_unique<Transform>();
    transform->context = new_context();
    cmsContext context = transform->context.get();
    Profile source(cmsOpenProfileFromMemTHR(context, profile.data(),
                                            static_cast<cmsUInt32Number>(profile.size())));
    if (!source) return nullptr;

    const bool sixteen = layout == PixelLayout::Rgba16;
    const cmsUInt32Number bytes = sixteen ? 2 : 1;
    cmsUInt32Number input = 0;
    cmsUInt32Number flags = 0;
    switch (cmsGetColorSpace(source.get())) {
        case cmsSigRgbData:
            if (layout != PixelLayout::Rgba8 && layout != PixelLayout::Rgba16) return nullptr;
            input = COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | EXTRA_SH(1) | BYTES_SH(bytes);
            flags = cmsFLAGS_COPY_ALPHA;
            break;
        case cmsSigGrayData:
            if (!grey || (layout != PixelLayout::Rgba8 && layout != PixelLayout::Rgba16)) {
                return nullptr;
            }
            // The grey is read from R; G, B and alpha are passed over, and alpha stays in place.
            input = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | EXTRA_SH(3) | BYTES_SH(bytes);
            break;
        case cmsSigCmykData:
            if (layout != PixelLayout::Cmyk8 && layout != PixelLayout::Cmyk8Inverted) {
                return nullptr;
            }
            input = layout == PixelLayout::Cmyk8 ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
            transform->opaque_output = true;
            break;
        default:
            return nullptr;
    }
    Profile srgb(cmsCreate_sRGBProfileTHR(context));
    if (!srgb) throw std::bad_alloc();
    const cmsUInt32Number output = sixteen ? TYPE_RGBA_16 : TYPE_RGBA_8;
    transform->handle.reset(cmsCreateTransformTHR(context, source.get(), input, srgb.get(), output,
                                                  INTENT_RELATIVE_COLORIMETRIC, flags));
    if (!transform->handle) return nullptr;
    return std::unique_ptr<ColourConversion>(new ColourConversion(std::move(transform)));
}

std::unique_ptr<ColourConversion> ColourConversion::cmyk_to_srgb(
    std::span<const std::uint8_t> profile, bool inverted) {
    if (auto own =
            to_srgb(profile, inverted ? PixelLayout::Cmyk8Inverted : PixelLayout::Cmyk8, false)) {
        return own;
    }
    auto transform = std::make_unique<Transform>();
    transform->context = new_context();
    const Profile link = complementary_ink_link(transform->context.get());
    transform->handle.reset(cmsCreateTransformTHR(transform->context.get(), link.get(),
                                                  inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, nullptr,
                                                  TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, 0));
    if (!transform->handle) throw std::bad_alloc();
    transform->opaque_output = true;
    return std::unique_ptr<ColourConversion>(new ColourConversion(std::move(transform)));
}

void ColourConversion::apply(void* data, std::size_t pixels) const {
    // lcms2 reads each pixel before it writes it, and input and output pixels have the same
    // size here, so one buffer serves as both.
    cmsDoTransform(transform_->handle.get(), data, data, static_cast<cmsUInt32Number>(pixels));
    if (transform_->opaque_output) {
        auto* bytes = static_cast<std::uint8_t*>(data);
        for (std::size_t i = 0; i < pixels; ++i) bytes[4 * i + 3] = 255;
    }
}

#else  // without colour management every picture is taken as sRGB

struct ColourConversion::Transform {};

std::unique_ptr<ColourConversion> ColourConversion::to_srgb(std::span<const std::uint8_t>,
                                                            PixelLayout, bool) {
    return nullptr;
}

std::unique_ptr<ColourConversion> ColourConversion::cmyk_to_srgb(std::span<const std::uint8_t>,
                                                                 bool) {
    throw std::logic_error("CMYK pictures need a build with lcms2");
}

void ColourConversion::apply(void*, std::size_t) const {}

#endif

ColourConversion::ColourConversion(std::unique_ptr<Transform> transform)
    : transform_(std::move(transform)) {}

ColourConversion::~ColourConversion() = default;

}  // namespace veskaro
