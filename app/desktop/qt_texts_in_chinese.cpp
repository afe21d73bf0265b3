/*
 * Looks texts up in a small fixed table by context and source text. A miss returns a null string,
 * which Qt takes as "no translation here" before it asks the translators installed earlier.
 */
#include "app/desktop/qt_texts_in_chinese.h"

#include <cstring>

namespace {

struct QtText {
    const char* context;
    const char* source_text;
    const char* chinese;
};

// As the translations word the same texts under Qt 5's context, "QFileDialog".
const QtText missing_texts[] = {
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "File Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Alias", "别名"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
};

}  // namespace

QString QtTextsInChinese::translate(const char* context, const char* source_text, const char*,
                                    int) const {
    // strcmp below must not be given a null pointer.
    if (!context || !source_text) return {};
    for (const QtText& text : missing_texts) {
        // Both must match: "File" under another context is left to the other translators.
        if (std::strcmp(context, text.context) == 0 &&
            std::strcmp(source_text, text.source_text) == 0) {
            return QString::fromUtf8(text.chinese);
        }
    }
    return {};
}
