// The preferences of the application. For now the registered settings: the
// defaults every setting falls back to, registered at every start before
// anything reads a setting. (The preferences window comes with the queue.)
#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

class KRSettings;

class VNPrefsController {
public:
    // The defaults in the order they are registered, all as strings.
    static const std::vector<std::pair<QString, QString>>& registeredDefaults();
    // Registers them as the fallback values of the store (the application's
    // by default). A stored value still wins; removing it brings the
    // default back.
    static void registerUserDefaults();
    static void registerUserDefaults(KRSettings& settings);
};
