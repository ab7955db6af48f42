// The one place where the services of the layers are put together: the
// importers behind the framework's importer factory, the MP4 muxer, the
// converters and the chapter previews, and the metadata services (the
// content-rating table, the metadata file reader). The program, its tests
// and vantrel-remux call it once at start-up, after naming the resources
// folder and before reading any file.
#pragma once

// Safe to call more than once: the first call installs.
void installServices();
