// Text recognition of subtitle pictures with Tesseract, for one language.
// The recognition data comes from the "tessdata" folder in the program's
// own data folder when that holds the language, else English from the
// program's resources. The data folder goes to the engine directly: no
// environment variable is changed, so engines may start on any thread.
// Each picture is read on the calling thread alone: the engine opens no
// threads of its own.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

class KROCRWrapper {
public:
    // An engine for the English language name (the track's language).
    explicit KROCRWrapper(const QString& language);
    ~KROCRWrapper();
    KROCRWrapper(const KROCRWrapper&) = delete;
    KROCRWrapper& operator=(const KROCRWrapper&) = delete;

    // The engine has its data and can recognise.
    bool isReady() const { return _ready; }
    // The data folder and the three-letter code the engine was started with.
    const QString& dataPath() const { return _dataPath; }
    const QString& languageCode() const { return _code; }

    // The text of the picture; paragraphs on lines of their own (one line
    // feed between them, none at the end). Null when nothing was read.
    QString performOCROnImage(const QImage& image);

    // The program's own data folder (application data), or empty.
    static QString appSupportFolder();
    // Whether "<folder>/tessdata/<code>.traineddata" exists.
    static bool tessdataAvailableForLanguage(const QString& folder, const QString& code);
    // The picture as the engine is given it: grey levels, dark text on a
    // light ground, with a margin of white around it.
    static QImage recognitionPage(const QImage& image);
    // The engine's text made into subtitle lines: runs of line feeds become
    // one, and leading and trailing ones go.
    static QString tidyRecognisedText(const QString& text);

private:
    std::unique_ptr<tesseract::TessBaseAPI> _engine;
    QString _language;
    QString _code;
    QString _dataPath;
    bool _ready = false;
};
