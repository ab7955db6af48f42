#include "framework/convert/KROCRWrapper.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <dlfcn.h>
#include <tesseract/baseapi.h>

#include "framework/base/KRLanguages.h"
#include "framework/store/KRResourceLocator.h"

namespace {

// White space around the picture: the engine finds lines that touch the
// border of the picture poorly.
constexpr int kMargin = 16;

// The engine's network layers open OpenMP teams of four threads for every
// line they read. On pictures as small as a subtitle's, those threads spend
// most of their time spinning while they wait for each other: four cores
// burnt for one core's work, beside decoder threads that already run in
// parallel. OpenMP keeps its nesting limit per thread, so allowing no
// active parallel level on the thread that recognises makes each of its
// teams that thread alone, and leaves every other thread as it was.
// (OMP_THREAD_LIMIT would do it for the whole process, but the runtime reads
// it once, when it is loaded, before main.) The runtime is found at run time:
// an engine built without OpenMP has none, and then there is nothing to do.
void recogniseOnThisThreadAlone()
{
    thread_local bool limited = false;
    if (limited)
        return;
    limited = true;
    using SetMaxActiveLevels = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetMaxActiveLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

}  // namespace

KROCRWrapper::KROCRWrapper(const QString& language)
    : _engine(std::make_unique<tesseract::TessBaseAPI>()),
      _language(language)
{
    const QString code = QString::fromLatin1(languageByEnglishName(language).iso6392);
    const QString appSupport = appSupportFolder();
    QString folder;
    if (!appSupport.isEmpty() && tessdataAvailableForLanguage(appSupport, code)) {
        _code = code;
        folder = appSupport;
    } else {
        _code = QStringLiteral("eng");
        folder = KRResourceLocator::resourcesFolder();
    }
    _dataPath = QDir(folder).filePath(QStringLiteral("tessdata")) + QLatin1Char('/');
    if (!QFileInfo::exists(_dataPath + _code + QStringLiteral(".traineddata"))) {
        qWarning("No text recognition data for \"%s\" in %s", qPrintable(_code), qPrintable(_dataPath));
        return;
    }
    _ready = _engine->Init(_dataPath.toLocal8Bit().constData(), _code.toLatin1().constData(),
                           tesseract::OEM_DEFAULT, nullptr, 0, nullptr, nullptr, false) == 0;
    if (_ready)
        _engine->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
}

KROCRWrapper::~KROCRWrapper()
{
    if (_engine)
        _engine->End();
}

QString KROCRWrapper::appSupportFolder()
{
    return KRResourceLocator::applicationDataFolder();
}

bool KROCRWrapper::tessdataAvailableForLanguage(const QString& folder, const QString& code)
{
    if (folder.isEmpty() || code.isEmpty())
        return false;
    return QFileInfo::exists(folder + QStringLiteral("/tessdata") + QStringLiteral("/%1.traineddata").arg(code));
}

QString KROCRWrapper::tidyRecognisedText(const QString& text)
{
    static const QRegularExpression lineFeeds(QStringLiteral("\n{2,}"));
    QString tidy = text;
    tidy.remove(QLatin1Char('\r'));
    tidy.replace(lineFeeds, QStringLiteral("\n"));
    while (tidy.startsWith(QLatin1Char('\n')))
        tidy.remove(0, 1);
    while (tidy.endsWith(QLatin1Char('\n')))
        tidy.chop(1);
    return tidy;
}

QImage KROCRWrapper::recognitionPage(const QImage& image)
{
    // Grey levels with a margin; subtitles are light text on dark, which the
    // engine reads best the other way round.
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    qint64 sum = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            sum += row[x];
    }
    const bool darkBackground = sum < qint64(grey.width()) * grey.height() * 128;
    QImage page(grey.width() + 2 * kMargin, grey.height() + 2 * kMargin, QImage::Format_Grayscale8);
    page.fill(darkBackground ? 0 : 255);
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(page.scanLine(y + kMargin) + kMargin, grey.constScanLine(y), size_t(grey.width()));
    if (darkBackground)
        page.invertPixels();
    return page;
}

QString KROCRWrapper::performOCROnImage(const QImage& image)
{
    if (!_ready || image.isNull())
        return QString();
    const QImage page = recognitionPage(image);
    recogniseOnThisThreadAlone();
    _engine->SetImage(page.constBits(), page.width(), page.height(), 1, int(page.bytesPerLine()));
    char* recognised = _engine->GetUTF8Text();
    _engine->Clear();
    if (!recognised)
        return QString();
    const QString text = tidyRecognisedText(QString::fromUtf8(recognised));
    delete[] recognised;
    return text.trimmed().isEmpty() ? QString() : text;
}
