// Reads icon files back the way Windows programs do, through user32 (LoadImage, which Explorer's
// shell and every window icon use) and through WIC (the Windows Imaging Component, which the
// Photos app and .NET use), and compares every entry's pixels with its own PNG stream or BMP,
// exactly. An entry with no visible pixel must also leave what user32 draws it on unchanged:
// Windows takes a 32-bit picture whose alpha is 0 everywhere as one without alpha, which its mask
// must then make transparent.
// Usage: ico_readback_windows ICON... ; prints one line per icon and exits 1 on any difference.
#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "icon/naming.h"
#include "icon/picture_input.h"
#include "icon/sources/picture_source.h"

namespace {

using veskaro::Bytes;
using veskaro::RgbaImage;

struct Entry {
    std::uint32_t width = 0, height = 0;
    RgbaImage expected;  // the entry's PNG stream or BMP, decoded
    bool invisible = false;
};

// The low byte comes first: bytes 0x00 0x01 give 0 | 1 << 8 = 256.
std::uint32_t read_u16(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8;
}

// The directory's entries with their pictures; 0 in the directory stands for 256.
std::vector<Entry> entries_of(const Bytes& icon) {
    std::vector<Entry> entries(read_u16(icon, 4));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::size_t at = 6 + 16 * k;
        entries[k].width = icon[at] == 0 ? 256 : icon[at];
        entries[k].height = icon[at + 1] == 0 ? 256 : icon[at + 1];
        // The icons read here hold one entry of each size.
        const veskaro::IconSize size{entries[k].width, entries[k].height};
        entries[k].expected = veskaro::icon_entries_at(icon, "icon", std::span(&size, 1))[0];
        entries[k].invisible = true;
        for (std::size_t p = 3; p < entries[k].expected.pixels.size(); p += 4) {
            if (entries[k].expected.pixels[p] != 0) entries[k].invisible = false;
        }
    }
    return entries;
}

// Where `bgra`, rows top to bottom, differs from the expected RGBA picture, or "".
std::string difference(const Entry& entry, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& bgra) {
    // The sizes must agree first: the loop below pairs bytes by position alone, so with another
    // row length it would compare unrelated pixels.
    if (width != entry.width || height != entry.height) {
        return std::to_string(width) + "×" + std::to_string(height) + " instead of " +
               std::to_string(entry.width) + "×" + std::to_string(entry.height);
    }
    const Bytes& rgba = entry.expected.pixels;
    for (std::size_t p = 0; p < rgba.size(); p += 4) {
        // Blue and red trade places between the two layouts. Colour counts even where alpha is 0,
        // so a reader that clears transparent pixels is reported.
        if (bgra[p] != rgba[p + 2] || bgra[p + 1] != rgba[p + 1] || bgra[p + 2] != rgba[p] ||
            bgra[p + 3] != rgba[p + 3]) {
            char text[160];
            // Only the first differing pixel is told, by its index in row order: at width 16, p =
            // 136 gives pixel 34, column 2 of row 2. The expected values are put in BGRA order
            // too, so both groups line up.
            std::snprintf(text, sizeof text,
                          "pixel %zu of %u×%u is BGRA %u,%u,%u,%u instead of %u,%u,%u,%u", p / 4,
                          width, height, bgra[p], bgra[p + 1], bgra[p + 2], bgra[p + 3],
                          rgba[p + 2], rgba[p + 1], rgba[p], rgba[p + 3]);
            return text;
        }
    }
    return "";
}

// user32 picks the entry of the size asked for from the file, as a window or the shell does.
std::string read_with_user32(const std::filesystem::path& path, const Entry& entry) {
    // LoadImage scales another entry when none has the size asked for; the size check in
    // difference would still pass then, and only the pixels tell. Without LR_SHARED the icon is
    // this function's to destroy.
    const HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, entry.width, entry.height, LR_LOADFROMFILE));
    if (icon == nullptr) return "LoadImage failed with " + std::to_string(GetLastError());
    // Zeroed so that both handles are null if GetIconInfo fails, which the clean-up at the end
    // tests for.
    ICONINFO info{};
    std::string result;
    if (!GetIconInfo(icon, &info) || info.hbmColor == nullptr) {
        result = "GetIconInfo gave no colour bitmap";
    } else {
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = bitmap.bmWidth;
        header.bmiHeader.biHeight = -bitmap.bmHeight;  // top to bottom
        header.bmiHeader.biPlanes = 1;
        // At 32 bits a row is exactly 4 * width bytes with no padding, which the buffer's size and
        // difference count on.
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> bgra(std::size_t{4} * bitmap.bmWidth * bitmap.bmHeight);
        const HDC screen = GetDC(nullptr);
        const int rows = GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, bgra.data(), &header,
                                   DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        result = rows != bitmap.bmHeight ? "GetDIBits failed"
                                         : difference(entry, bitmap.bmWidth, bitmap.bmHeight, bgra);
    }
    // GetIconInfo makes new bitmaps that belong to the caller, and DestroyIcon does not free them.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
    return result;
}

// An entry with no visible pixel, drawn by user32 onto grey, must leave every pixel grey.
std::string drawn_with_user32(const std::filesystem::path& path, const Entry& entry) {
    const HICON icon = static_cast<HICON>(
        LoadImageW(nullptr, path.c_str(), IMAGE_ICON, entry.width, entry.height, LR_LOADFROMFILE));
    if (icon == nullptr) return "LoadImage failed with " + std::to_string(GetLastError());
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = static_cast<LONG>(entry.width);
    header.bmiHeader.biHeight = -static_cast<LONG>(entry.height);
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC canvas = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(canvas, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::string result;
    if (bitmap == nullptr) {
        result = "no bitmap to draw on";
    } else {
        constexpr std::uint8_t grey = 0x80;
        const std::size_t bytes = std::size_t{4} * entry.width * entry.height;
        auto* pixels = static_cast<std::uint8_t*>(bits);
        std::fill(pixels, pixels + bytes, grey);
        const HGDIOBJ before = SelectObject(canvas, bitmap);
        DrawIconEx(canvas, 0, 0, icon, entry.width, entry.height, 0, nullptr, DI_NORMAL);
        GdiFlush();
        for (std::size_t p = 0; p < bytes && result.empty(); p += 4) {
            if (pixels[p] != grey || pixels[p + 1] != grey || pixels[p + 2] != grey) {
                result = "drawn, pixel " + std::to_string(p / 4) + " is BGR " +
                         std::to_string(pixels[p]) + "," + std::to_string(pixels[p + 1]) + "," +
                         std::to_string(pixels[p + 2]) + " on grey";
            }
        }
        SelectObject(canvas, before);
        DeleteObject(bitmap);
    }
    DeleteDC(canvas);
    DestroyIcon(icon);
    return result;
}

// Owns one COM reference and drops it at the end of its scope, so read_with_wic can return early
// without clean-up. Copying one would release the same reference twice.
template <typename T>
struct Released {
    T* pointer = nullptr;
    ~Released() {
        if (pointer != nullptr) pointer->Release();
    }
    // Lets the object stand as an out parameter of a COM call. The call overwrites the pointer
    // without releasing an earlier one, so it must still be null.
    T** operator&() { return &pointer; }
    T* operator->() const { return pointer; }
};

// WIC decodes every frame of the file, in the directory's order, as straight BGRA.
std::string read_with_wic(IWICImagingFactory* factory, const std::filesystem::path& path,
                          const std::vector<Entry>& entries) {
    Released<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder))) {
        return "WIC has no decoder for it";
    }
    // Stays 0 if GetFrameCount fails, so for an icon with entries the failure shows as a wrong
    // count. Equal counts keep entries[k] in range below.
    UINT frames = 0;
    decoder->GetFrameCount(&frames);
    if (frames != entries.size()) return std::to_string(frames) + " frames in WIC";
    for (UINT k = 0; k < frames; ++k) {
        Released<IWICBitmapFrameDecode> frame;
        Released<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        // Each step needs what earlier ones produced, and || stops at the first failure, before an
        // unfilled pointer is used. The target format has straight alpha, as difference expects.
        if (FAILED(decoder->GetFrame(k, &frame)) || FAILED(frame->GetSize(&width, &height)) ||
            FAILED(factory->CreateFormatConverter(&converter)) ||
            FAILED(converter->Initialize(frame.pointer, GUID_WICPixelFormat32bppBGRA,
                                         WICBitmapDitherTypeNone, nullptr, 0,
                                         WICBitmapPaletteTypeCustom))) {
            return "WIC could not read frame " + std::to_string(k);
        }
        std::vector<std::uint8_t> bgra(std::size_t{4} * width * height);
        if (FAILED(converter->CopyPixels(nullptr, 4 * width, static_cast<UINT>(bgra.size()),
                                         bgra.data()))) {
            return "WIC could not copy frame " + std::to_string(k);
        }
        if (std::string different = difference(entries[k], width, height, bgra);
            !different.empty()) {
            return "frame " + std::to_string(k) + ": " + different;
        }
    }
    return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Released<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory.pointer)))) {
        std::puts("no WIC imaging factory");
        return 1;
    }
    int failures = 0;
    for (int k = 1; k < argc; ++k) {
        const std::filesystem::path path(argv[k]);
        const std::string name = veskaro::path_to_utf8(path);
        const std::vector<Entry> entries = entries_of(veskaro::read_whole_file(path));
        std::string problem = read_with_wic(factory.pointer, path, entries);
        for (const Entry& entry : entries) {
            if (!problem.empty()) break;
            std::string different = read_with_user32(path, entry);
            if (different.empty() && entry.invisible) different = drawn_with_user32(path, entry);
            if (!different.empty()) {
                problem = "user32 at " + std::to_string(entry.width) + ": " + different;
            }
        }
        std::printf("%s: %s\n", name.c_str(),
                    problem.empty() ? ("every entry pixel for pixel, " +
                                       std::to_string(entries.size()) + " sizes")
                                          .c_str()
                                    : problem.c_str());
        failures += !problem.empty();
    }
    return failures == 0 ? 0 : 1;
}
