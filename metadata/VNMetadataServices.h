// The metadata services the framework reaches through the seams it
// declares (KRMetadataServices.h): the application calls this once at
// start-up, after naming its resources folder and before reading any file.
#pragma once

// Registers the shared content-rating table (when its resource can be read)
// and the metadata file reader.
void registerMetadataServices();
