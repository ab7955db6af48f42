/*
 * Looks a key up in the QSettings store first and in an in-memory map of defaults second, then
 * converts the QVariant it found to the type asked for. The typed readers take no lock themselves:
 * value() locks and returns a copy, and the conversion runs after the lock is released. The mutex
 * is not recursive, so code that holds it must not call another locking method.
 */
#include "framework/store/KRSettings.h"

#include <QSettings>

namespace {

// Gives 12 for "12 px" and -3 for " -3.7". A text without a leading number, a lone sign and a
// number too large for 64 bits all give 0.
qint64 leadingInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        end++;
    // isDigit() also accepts digits of other scripts; the second test keeps the scan to ASCII.
    while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 0x80)
        end++;
    bool ok = false;
    const qint64 value = trimmed.left(end).toLongLong(&ok);
    return ok ? value : 0;
}

bool truthOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return false;
        const QChar first = text[0];
        if (first == u'Y' || first == u'y' || first == u'T' || first == u't')
            return true;
        // "10" and "-1" are true; "0", "0.5" and "on" are false, because just the leading integer
        // counts.
        return leadingInteger(text) != 0;
    }
    default:
        // A fraction such as 0.25 becomes 0 as an integer, so the double is tested as well.
        return value.toLongLong() != 0 || value.toDouble() != 0.0;
    }
}

}  // namespace

KRSettings& KRSettings::standard()
{
    static KRSettings settings;
    return settings;
}

// QSettings takes the organisation and application names when it is constructed, so they must be
// set before the first call of standard().
KRSettings::KRSettings() : _store(std::make_unique<QSettings>()) {}

KRSettings::KRSettings(const QString& iniPath)
    : _store(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

// Defined here because the header only forward-declares QSettings, and unique_ptr needs the
// complete type to delete it.
KRSettings::~KRSettings() = default;

void KRSettings::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard guard(_lock);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        _defaults.insert(it.key(), it.value());
}

QVariant KRSettings::value(const QString& key) const
{
    std::lock_guard guard(_lock);
    if (_store->contains(key))
        return _store->value(key);
    return _defaults.value(key);
}

bool KRSettings::hasStoredValue(const QString& key) const
{
    std::lock_guard guard(_lock);
    return _store->contains(key);
}

bool KRSettings::boolForKey(const QString& key) const
{
    return truthOf(value(key));
}

qint64 KRSettings::integerForKey(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::QString)
        return leadingInteger(v.toString());
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v.toLongLong();
}

QString KRSettings::stringForKey(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

void KRSettings::setValue(const QString& key, const QVariant& value)
{
    std::lock_guard guard(_lock);
    _store->setValue(key, value);
}

void KRSettings::removeObjectForKey(const QString& key)
{
    std::lock_guard guard(_lock);
    _store->remove(key);
}

void KRSettings::synchronize()
{
    std::lock_guard guard(_lock);
    _store->sync();
}

QString KRSettings::fileName() const
{
    std::lock_guard guard(_lock);
    return _store->fileName();
}
