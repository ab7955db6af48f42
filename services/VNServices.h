// What the program registers with the layers below it at start-up, after
// naming its resources folder and before reading any file: the importers
// behind the framework's importer factory, the muxer, and the metadata
// services (the content-rating table, the metadata file reader).
#pragma once

void installProgramServices();
