// The type of a picture that a document embeds (<image href="inside.png">), on Windows. GIO there
// types a file by its name's extension and takes that type's MIME type from the registry
// (HKEY_CLASSES_ROOT\.png's "Content Type"); on a Windows where that value is missing, librsvg is
// told application/x-ext-png, which no reader of gdk-pixbuf takes, and leaves the picture out.
// The linker sends every call of librsvg and GIO to the two functions through the wrappers below
// (-Wl,--wrap, svg_helper/CMakeLists.txt): a picture of a format that gdk-pixbuf reads here is
// typed by its first bytes, whatever its name and the registry say, with the MIME type that
// shared-mime-info gives it on Linux; anything else is typed as GIO types it.
#include <gio/gio.h>

#include <cstring>
#include <string_view>

extern "C" {
gchar* __real_g_content_type_guess(const gchar* filename, const guchar* data, gsize data_size,
                                   gboolean* result_uncertain);
gchar* __real_g_content_type_get_mime_type(const gchar* type);
}

namespace {

struct Signature {
    std::string_view bytes;
    const char* mime_type;
};

// The readers built into gdk-pixbuf for Windows (scripts/build-svg-windows).
constexpr Signature signatures[] = {
    {{"\x89PNG\r\n\x1a\n", 8}, "image/png"},
    {{"\xff\xd8\xff", 3}, "image/jpeg"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
};

const char* picture_type(const guchar* data, gsize size) {
    if (data == nullptr) return nullptr;
    for (const Signature& signature : signatures) {
        if (size >= signature.bytes.size() &&
            std::memcmp(data, signature.bytes.data(), signature.bytes.size()) == 0) {
            return signature.mime_type;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

gchar* __wrap_g_content_type_guess(const gchar* filename, const guchar* data, gsize data_size,
                                   gboolean* result_uncertain) {
    if (const char* type = picture_type(data, data_size)) {
        if (result_uncertain != nullptr) *result_uncertain = FALSE;
        return g_strdup(type);
    }
    return __real_g_content_type_guess(filename, data, data_size, result_uncertain);
}

// The types given above are MIME types already, which the registry need not know.
gchar* __wrap_g_content_type_get_mime_type(const gchar* type) {
    for (const Signature& signature : signatures) {
        if (type != nullptr && std::strcmp(type, signature.mime_type) == 0) return g_strdup(type);
    }
    return __real_g_content_type_get_mime_type(type);
}

}  // extern "C"
