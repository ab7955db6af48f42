// Picks the importer of a source file by its extension (compared without
// regard to case) from the importers registered here, and stands behind
// the framework's KRFileImporter::initWithURL once installed.
//
// Each importer is registered by install() (the program's start-up, the
// remux driver, tests) under its extensions; an extension nobody took
// gives null and leaves the error alone.
#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "framework/base/KRError.h"
#include "importers/KRFileImporterBase.h"

class KRImporterFactory {
public:
    // Makes the importer of a file, or answers null with the error filled
    // (when given) because the file cannot be read.
    using Creator = std::function<std::shared_ptr<KRFileImporterBase>(const QUrl& url, KRError* error)>;

    // Registers every importer of the program and makes this factory the
    // framework's. Safe to call more than once.
    static void install();

    // Takes the extensions (without the dot) for the creator, in place of
    // whatever had them; an empty creator frees them.
    static void registerImporter(const QStringList& extensions, Creator creator);
    // Takes the extensions for the importer class, made by createImporter.
    template <class Importer>
    static void registerImporter(const QStringList& extensions)
    {
        registerImporter(extensions, &createImporter<Importer>);
    }

    // The importer for the file, or null: for an extension no importer
    // takes (the error untouched), or when the importer cannot read the
    // file (its error). The new importer becomes the importer of every
    // track it offers; the caller owns it.
    static std::shared_ptr<KRFileImporterBase> importerForURL(const QUrl& url, KRError* error);
};
