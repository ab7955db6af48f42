#include "app/prefs/VNPrefsController.h"

#include <QVariantMap>

#include "framework/KRSettings.h"

const std::vector<std::pair<QString, QString>>& VNPrefsController::registeredDefaults()
{
    // The film site's key is a setting the user fills in: no key is built
    // into the program.
    static const std::vector<std::pair<QString, QString>> defaults = {
        {QStringLiteral("VNSaveFormat"), QStringLiteral("m4v")},
        {QStringLiteral("defaultSaveFormat"), QStringLiteral("0")},
        {QStringLiteral("VNQueueOptimize"), QStringLiteral("YES")},
        {QStringLiteral("VNOrganizeAlternateGroups"), QStringLiteral("YES")},
        {QStringLiteral("VNAudioMixdown"), QStringLiteral("1")},
        {QStringLiteral("VNAudioBitrate"), QStringLiteral("96")},
        {QStringLiteral("VNAudioConvertAC3"), QStringLiteral("YES")},
        {QStringLiteral("VNAudioKeepAC3"), QStringLiteral("YES")},
        {QStringLiteral("VNSubtitleConvertBitmap"), QStringLiteral("YES")},
        {QStringLiteral("VNRatingsCountry"), QStringLiteral("All countries")},
        {QStringLiteral("mp464bitOffset"), QStringLiteral("NO")},
        {QStringLiteral("chaptersPreviewTrack"), QStringLiteral("YES")},
        {QStringLiteral("VNMetadataPreference|Movie"), QStringLiteral("TheMovieDB")},
        {QStringLiteral("VNMetadataPreference|Movie|iTunes Store|Language"), QStringLiteral("USA (English)")},
        {QStringLiteral("VNMetadataPreference|Movie|TheMovieDB|Language"), QStringLiteral("English")},
        {QStringLiteral("VNMetadataPreference|TV"), QStringLiteral("TheTVDB")},
        {QStringLiteral("VNMetadataPreference|TV|iTunes Store|Language"), QStringLiteral("USA (English)")},
        {QStringLiteral("VNMetadataPreference|TV|TheTVDB|Language"), QStringLiteral("English")},
        {QStringLiteral("TLVKey"), QString(QLatin1String(""))},
    };
    return defaults;
}

void VNPrefsController::registerUserDefaults()
{
    registerUserDefaults(KRSettings::standard());
}

void VNPrefsController::registerUserDefaults(KRSettings& settings)
{
    QVariantMap map;
    for (const auto& [key, value] : registeredDefaults())
        map.insert(key, value);
    settings.registerDefaults(map);
}
