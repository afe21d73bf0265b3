// Chinese for Qt's own texts that Qt's Chinese translations lack.
#pragma once

#include <QTranslator>

// Answers only what Qt's Chinese translations leave in English, and leaves everything else to
// them (installed after them, it is asked first): the file types of Qt's file dialog, which Qt 6
// asks for under a context that the translations, made for Qt 5, do not have ("Folder" in the
// type column).
class QtTextsInChinese : public QTranslator {
  public:
    QString translate(const char* context, const char* source_text, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }
};
