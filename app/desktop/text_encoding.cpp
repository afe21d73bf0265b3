#include "app/desktop/text_encoding.h"

#if !defined(_WIN32)
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#endif

void use_utf8_characters() {
#if !defined(_WIN32)
    const char* codeset = nl_langinfo(CODESET);
    if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0) return;
    // C.UTF-8 is built into current C libraries; the others are the usual installed names.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, name) != nullptr) return;
    }
#endif
}
