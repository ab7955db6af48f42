/*
 * Builds error values from a domain, a code and a map of texts. Both getters look their key up in
 * that map and return an empty string when it is absent, as after makeFrameworkError() without a
 * suggestion.
 */
#include "framework/KRError.h"

#include <utility>

KRError::KRError(QString domain, qint32 code, QVariantMap userInfo)
    : _domain(std::move(domain))
    , _code(code)
    , _userInfo(std::move(userInfo))
{
}

QString KRError::localizedDescription() const
{
    return _userInfo.value(KRLocalizedDescriptionKey).toString();
}

QString KRError::localizedRecoverySuggestion() const
{
    return _userInfo.value(KRLocalizedRecoverySuggestionErrorKey).toString();
}

KRError makeFrameworkError(const QString& description, const std::optional<QString>& suggestion,
                           qint32 code)
{
    QVariantMap info;
    info.insert(KRLocalizedDescriptionKey, description);
    if (suggestion)
        info.insert(KRLocalizedRecoverySuggestionErrorKey, *suggestion);
    return KRError(KRErrorDomain, code, info);
}
