// Error objects of the framework: a domain, an integer code and a dictionary
// holding the localized description and, when there is one, the recovery
// suggestion. Framework failures use the domain "KRError"; errors of the
// platform or of another object pass through with their own domain.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>

inline const QString KRErrorDomain = QStringLiteral("KRError");
// The two user-information keys, named as the platform names them.
inline const QString KRLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString KRLocalizedRecoverySuggestionErrorKey =
    QStringLiteral("NSLocalizedRecoverySuggestion");

// Codes of the "KRError" domain.
enum KRErrorCode : qint32 {
    KRErrorFile = 100,            // cannot open, wrong kind, empty destination, failed finish
    KRErrorTrackWrite = 120,      // a track or the chapters cannot be written
    KRErrorAudioConverter = 130,  // the audio converter cannot be set up
    KRErrorMissingSource = 200,   // a source file of a new track is missing
};

class KRError {
public:
    KRError() = default;
    KRError(QString domain, qint32 code, QVariantMap userInfo);

    QString domain() const { return _domain; }
    qint32 code() const { return _code; }
    QVariantMap userInfo() const { return _userInfo; }
    QString localizedDescription() const;
    // Empty when the error carries none.
    QString localizedRecoverySuggestion() const;

private:
    QString _domain;
    qint32 _code = 0;
    QVariantMap _userInfo;
};

// An error of the domain "KRError"; an absent suggestion leaves its key out.
KRError makeFrameworkError(const QString& description, const std::optional<QString>& suggestion,
                           qint32 code);

// A file whose media data grew past what its 32-bit chunk offsets reach:
// "File excedes 4 GB." with the advice to choose 64-bit offsets (code 100).
KRError makeFourGigabyteError();
// The system's reason for an error number as a sentence ("No space left on
// device."); empty for 0.
QString systemReasonText(int code);
