// Where the metadata services find the files the application ships (the
// ratings table, the stores list, the file-name parser): a resources folder
// the application names, or else the "resources" folder beside the program.
#pragma once

#include <QString>

// Names the resources folder (the application at start-up, tests with the
// repository's folder). An empty text goes back to the folder beside the
// program.
void setMetadataResourcesFolder(const QString& folder);
QString metadataResourcesFolder();

// The path of a resource by its file name ("Ratings.json", "ParseFilename"),
// or an empty text when it does not exist.
QString metadataResourcePath(const QString& name);
