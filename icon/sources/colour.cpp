#include "icon/sources/colour.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "icon/limits.h"

#if VESKARO_HAVE_LCMS2
#include <lcms2.h>
#include <lcms2_plugin.h>
#endif

namespace veskaro {

#if VESKARO_HAVE_LCMS2

namespace {

// What lcms2 allocates for one conversion, counted through a memory plugin of its context. An
// allocation beyond limits::icc_memory_bytes is refused: the profile is then taken as damaged,
// whatever else lcms2 made of it, so that the result depends only on the profile's bytes. One
// that the system refuses is memory running out, and fails the job.
struct MemoryAccount {
    std::size_t in_use = 0;
    bool over_bound = false;
    bool ran_out = false;
};

// Each block carries its account and size before it; 16 bytes keep malloc's alignment.
struct alignas(16) BlockHeader {
    MemoryAccount* account;
    std::size_t size;
};

void* allocate(cmsContext context, cmsUInt32Number size) {
    // The context itself is allocated before its user data is set: it is not counted.
    auto* account = static_cast<MemoryAccount*>(cmsGetContextUserData(context));
    if (account && size > limits::icc_memory_bytes - account->in_use) {
        account->over_bound = true;
        return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) {
        if (account) account->ran_out = true;
        return nullptr;
    }
    *header = {account, size};
    if (account) account->in_use += size;
    return header + 1;
}

void release(cmsContext, void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->account) header->account->in_use -= header->size;
    std::free(header);
}

void* reallocate(cmsContext context, void* block, cmsUInt32Number size) {
    void* moved = allocate(context, size);
    if (moved && block) {
        std::memcpy(moved, block,
                    std::min<std::size_t>(size, (static_cast<BlockHeader*>(block) - 1)->size));
        release(context, block);
    }
    return moved;
}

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

// A context whose allocations `account` counts. lcms2 copies the plugin's functions into the
// context as it makes it.
Context new_context(MemoryAccount& account) {
    cmsPluginMemHandler counted_memory = {
        {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
        allocate,
        release,
        reallocate,
        nullptr,
        nullptr,
        nullptr};
    Context context(cmsCreateContext(&counted_memory, &account));
    if (!context) throw std::bad_alloc();
    return context;
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return 0;
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}
std::uint32_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 2) return 0;
    return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}
bool type_at(std::span<const std::uint8_t> bytes, std::size_t at, const char (&type)[5]) {
    return at <= bytes.size() && bytes.size() - at >= 4 && std::memcmp(&bytes[at], type, 4) == 0;
}

// What lcms2 builds a stage of its pipeline for, and evaluates for every colour it samples while
// it makes a conversion, kept within limits.h's bounds: the elements of every multi-process-element
// tag, their channels and their curves' segments. Anything out of the profile's range is left to
// lcms2, which refuses it.
bool processing_elements_within_bounds(std::span<const std::uint8_t> profile) {
    const std::uint32_t tags = u32_at(profile, 128);
    for (std::uint32_t t = 0; t < tags && 132 + 12 * std::size_t{t} + 12 <= profile.size(); ++t) {
        const std::size_t at = u32_at(profile, 132 + 12 * std::size_t{t} + 4);
        if (!type_at(profile, at, "mpet")) continue;
        const std::uint32_t elements = u32_at(profile, at + 12);
        if (elements > limits::icc_processing_elements) return false;
        for (std::uint32_t e = 0; e < elements; ++e) {
            const std::size_t element = at + u32_at(profile, at + 16 + 8 * std::size_t{e});
            const std::uint32_t inputs = u16_at(profile, element + 8);
            const std::uint32_t outputs = u16_at(profile, element + 10);
            if (inputs > limits::icc_channels || outputs > limits::icc_channels) return false;
            if (!type_at(profile, element, "cvst")) continue;
            for (std::uint32_t c = 0; c < inputs; ++c) {
                const std::size_t curve =
                    element + u32_at(profile, element + 12 + 8 * std::size_t{c});
                if (type_at(profile, curve, "curf") &&
                    u16_at(profile, curve + 8) > limits::icc_curve_segments) {
                    return false;
                }
            }
        }
    }
    return true;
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
    std::unique_ptr<MemoryAccount> memory;  // outlives the context, which counts in it
    Context context;                        // outlives the handle below
    TransformHandle handle;
    bool opaque_output = false;  // CMYK has no alpha: the fourth byte is set to 255 afterwards
};

std::unique_ptr<ColourConversion> ColourConversion::to_srgb(std::span<const std::uint8_t> profile,
                                                            PixelLayout layout, bool grey) {
    if (profile.empty() || profile.size() > limits::icc_profile_bytes ||
        !processing_elements_within_bounds(profile)) {
        return nullptr;
    }
    auto transform = std::make_unique<Transform>();
    transform->memory = std::make_unique<MemoryAccount>();
    transform->context = new_context(*transform->memory);
    // Whatever lcms2 made of the profile, memory that ran out fails the job, and memory beyond
    // the bound refuses the profile.
    const auto usable = [&](bool made) {
        if (transform->memory->ran_out) throw std::bad_alloc();
        return made && !transform->memory->over_bound;
    };
    cmsContext context = transform->context.get();
    Profile source(cmsOpenProfileFromMemTHR(context, profile.data(),
                                            static_cast<cmsUInt32Number>(profile.size())));
    if (!usable(source != nullptr)) return nullptr;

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
    if (!usable(srgb != nullptr)) return nullptr;
    const cmsUInt32Number output = sixteen ? TYPE_RGBA_16 : TYPE_RGBA_8;
    transform->handle.reset(cmsCreateTransformTHR(context, source.get(), input, srgb.get(), output,
                                                  INTENT_RELATIVE_COLORIMETRIC, flags));
    if (!usable(transform->handle != nullptr)) return nullptr;
    return std::unique_ptr<ColourConversion>(new ColourConversion(std::move(transform)));
}

std::unique_ptr<ColourConversion> ColourConversion::cmyk_to_srgb(
    std::span<const std::uint8_t> profile, bool inverted) {
    if (auto own =
            to_srgb(profile, inverted ? PixelLayout::Cmyk8Inverted : PixelLayout::Cmyk8, false)) {
        return own;
    }
    auto transform = std::make_unique<Transform>();
    transform->memory = std::make_unique<MemoryAccount>();
    transform->context = new_context(*transform->memory);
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
