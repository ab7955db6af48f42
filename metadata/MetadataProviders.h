// The providers the program ships, put in the registry of MetadataImporter
// when it is first used (naming each one here keeps a static library from
// dropping a provider nothing else refers to).
#pragma once

#include <QString>
#include <functional>

#include "metadata/MetadataImporter.h"

using ProviderRegistrar = std::function<void(const QString& name, MetadataImporter::Factory factory)>;

// Calls `add` once per shipped provider with its display name ("TheTVDB",
// "iTunes Store", "TheMovieDB", "Tolvane") and its factory.
void registerBuiltInProviders(const ProviderRegistrar& add);
