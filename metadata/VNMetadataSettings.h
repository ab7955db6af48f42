// The settings the metadata services read, and where each online service
// lives. A service's address and key are settings: the address defaults to
// the service's own, the key to nothing (no key is written in the program).
// Keys are sent to their service only and never logged.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// Provider choice and languages.
inline const QString VNMetadataPreferenceMovie = QStringLiteral("VNMetadataPreference|Movie");
inline const QString VNMetadataPreferenceTV = QStringLiteral("VNMetadataPreference|TV");
// "VNMetadataPreference|Movie|%1|Language" and "VNMetadataPreference|TV|%1|Language"
// with a provider's display name.
QString movieLanguageSettingKey(const QString& provider);
QString tvLanguageSettingKey(const QString& provider);

// The country whose content ratings are offered, or "All countries".
inline const QString VNRatingsCountry = QStringLiteral("VNRatingsCountry");
inline const QString VNAllCountries = QStringLiteral("All countries");

enum class VNMetadataService {
    TheTVDB,
    TheMovieDB,
    iTunesStore,        // the store's lookups and TV searches
    iTunesStoreSearch,  // the endpoint of the store's movie search
    Tolvane,
};

// The setting that holds a service's address, and the one of its key (empty
// for the store, which takes none).
QString serviceAddressSettingKey(VNMetadataService service);
QString serviceKeySettingKey(VNMetadataService service);

// The service's address, ending in "/", so that its request paths resolve
// below it: the setting when it holds an http or https address, else the
// default.
QUrl serviceAddress(VNMetadataService service);
QUrl defaultServiceAddress(VNMetadataService service);
// A request below the service's address: the relative path and query, its
// values already encoded, read strictly.
QUrl serviceRequestUrl(VNMetadataService service, const QString& pathAndQuery);
// The service's key from the settings; empty when none is set.
QString serviceKey(VNMetadataService service);

// One value of the application's settings store (its registered default
// where nothing is stored); an invalid value, or a null text, when it has
// none.
QVariant metadataSetting(const QString& key);
QString metadataSettingString(const QString& key);
