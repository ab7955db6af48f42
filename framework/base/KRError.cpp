/*
 * Builds the framework's error objects and reads their texts back. makeFrameworkError packs the
 * texts into the user-information map under the two keys, and the accessors look them up there, so
 * both sides must use the same keys.
 */
#include "framework/base/KRError.h"

#include <cstring>
#include <utility>

KRError::KRError(QString domain, qint32 code, QVariantMap userInfo)
    : _domain(std::move(domain))
    , _code(code)
    , _userInfo(std::move(userInfo))
{
}

QString KRError::localizedDescription() const
{
    // A missing key yields an invalid QVariant, which converts to an empty string.
    return _userInfo.value(KRLocalizedDescriptionKey).toString();
}

QString KRError::localizedRecoverySuggestion() const
{
    return _userInfo.value(KRLocalizedRecoverySuggestionErrorKey).toString();
}

KRError makeFourGigabyteError()
{
    return makeFrameworkError(QStringLiteral("File excedes 4 GB."),
                              QStringLiteral("The file is bigger than 4 GB, but it was created with 32bit data chunk "
                                             "offset.\nSelect 64bit data chunk offset in the save panel."),
                              KRErrorFile);
}

QString systemReasonText(int code)
{
    if (code == 0)
        return QString();
    // The GNU form: the text is the system's own or written into the buffer.
    char buffer[256];
    // Use the returned pointer, not the buffer: the GNU function may leave the buffer untouched
    // and return a static text.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return QString::fromLocal8Bit(text) + QLatin1Char('.');
}

KRError makeFrameworkError(const QString& description, const std::optional<QString>& suggestion,
                           qint32 code)
{
    QVariantMap info;
    info.insert(KRLocalizedDescriptionKey, description);
    // Tests presence, not content: an empty suggestion that was passed in is still stored.
    if (suggestion)
        info.insert(KRLocalizedRecoverySuggestionErrorKey, *suggestion);
    return KRError(KRErrorDomain, code, info);
}
