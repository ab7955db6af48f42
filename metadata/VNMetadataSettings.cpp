/*
 * Maps each service to its setting names and default address, then combines these with the stored
 * settings into request URLs and keys. Values are read from the settings store at each call and
 * not cached here, so a changed setting applies to the next request.
 */
#include "metadata/VNMetadataSettings.h"

#include "framework/store/KRSettings.h"

#include "metadata/VNFetch.h"

QString movieLanguageSettingKey(const QString& provider)
{
    return QStringLiteral("VNMetadataPreference|Movie|%1|Language").arg(provider);
}

QString tvLanguageSettingKey(const QString& provider)
{
    return QStringLiteral("VNMetadataPreference|TV|%1|Language").arg(provider);
}

QString serviceAddressSettingKey(VNMetadataService service)
{
    switch (service) {
    case VNMetadataService::TheTVDB: return QStringLiteral("VNTheTVDBAddress");
    case VNMetadataService::TheMovieDB: return QStringLiteral("VNTheMovieDBAddress");
    case VNMetadataService::iTunesStore: return QStringLiteral("VNiTunesStoreAddress");
    case VNMetadataService::iTunesStoreSearch: return QStringLiteral("VNiTunesStoreSearchAddress");
    case VNMetadataService::Tolvane: return QStringLiteral("TLVAddress");
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return QString();
}

QString serviceKeySettingKey(VNMetadataService service)
{
    switch (service) {
    case VNMetadataService::TheTVDB: return QStringLiteral("VNTheTVDBKey");
    case VNMetadataService::TheMovieDB: return QStringLiteral("VNTheMovieDBKey");
    case VNMetadataService::Tolvane: return QStringLiteral("TLVKey");
    case VNMetadataService::iTunesStore:
    case VNMetadataService::iTunesStoreSearch: return QString();
    }
    return QString();
}

QUrl defaultServiceAddress(VNMetadataService service)
{
    switch (service) {
    case VNMetadataService::TheTVDB: return QUrl(QStringLiteral("https://thetvdb.com/"));
    case VNMetadataService::TheMovieDB: return QUrl(QStringLiteral("https://api.themoviedb.org/"));
    case VNMetadataService::iTunesStore:
    case VNMetadataService::iTunesStoreSearch: return QUrl(QStringLiteral("https://itunes.apple.com/"));
    case VNMetadataService::Tolvane: return QUrl(QStringLiteral("https://api.tolvane.ru/"));
    }
    return QUrl();
}

QUrl serviceAddress(VNMetadataService service)
{
    QString text = metadataSettingString(serviceAddressSettingKey(service)).trimmed();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    const QUrl address(text, QUrl::StrictMode);
    return isFetchableUrl(address) ? address : defaultServiceAddress(service);
}

QUrl serviceRequestUrl(VNMetadataService service, const QString& pathAndQuery)
{
    // The path must not start with "/", or it would replace the path part of a configured address
    // instead of extending it.
    return serviceAddress(service).resolved(QUrl(pathAndQuery, QUrl::StrictMode));
}

QString serviceKey(VNMetadataService service)
{
    const QString key = serviceKeySettingKey(service);
    // A service without a key setting gets a null text, without a lookup under an empty name.
    return key.isEmpty() ? QString() : metadataSettingString(key);
}

QVariant metadataSetting(const QString& key)
{
    return KRSettings::standard().value(key);
}

QString metadataSettingString(const QString& key)
{
    return KRSettings::standard().stringForKey(key);
}
