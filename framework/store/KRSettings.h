// The application's settings: one persistent store with defaults registered
// at start-up. A key that was never stored, or whose stored value was
// removed, answers its registered default.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>

class QSettings;

class KRSettings {
public:
    // The application's store (QSettings under the application's organisation
    // and name), made on first use.
    static KRSettings& standard();

    // A store in an INI file of its own (tests, tools).
    explicit KRSettings(const QString& iniPath);
    ~KRSettings();
    KRSettings(const KRSettings&) = delete;
    KRSettings& operator=(const KRSettings&) = delete;

    // Adds or replaces defaults; they are kept in memory only, never stored.
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    // Whether the store itself holds the key (defaults do not count).
    bool hasStoredValue(const QString& key) const;

    // Readings in the way settings written as text are read: a boolean is
    // true for true, a non-zero number, or a text starting with Y, y, T, t or
    // a non-zero digit ("YES", "true", "1"); an integer is a number's value or
    // a text's leading decimal number; both are false or 0 for a missing key.
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    // A null string for a missing key.
    QString stringForKey(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    // Removes the stored value; the registered default shows again.
    void removeObjectForKey(const QString& key);
    // Writes pending changes to storage (and reads what others wrote).
    void synchronize();
    // Where the store lives on this system (the file a user edits).
    QString fileName() const;

private:
    KRSettings();

    mutable std::mutex _lock;  // settings are read from converter and saving threads too
    std::unique_ptr<QSettings> _store;
    QVariantMap _defaults;
};
