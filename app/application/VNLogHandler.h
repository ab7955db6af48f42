// Where the MP4 library's log lines go: standard output, as "<level name>:
// <message>", and only when the setting Debug held a value (any value) when
// the program started. The flag is read once, on the interface thread, at
// start-up: the library logs from importer and muxer threads, which never
// read the settings.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mp4/mp4.h"

// "None", "Error", "Warning", "Info", "Verbose1" to "Verbose4"; "Unknown"
// for any other level.
const char* logLevelName(int32_t level);

// The line as printed, with its line feed.
std::string formatLogLine(int32_t level, const char* format, va_list args);

// The library's callback.
void libraryLogCallback(MP4LogLevel level, const char* format, va_list args);

// Installs the callback with the library's verbosity at 1 (errors only);
// `debug` decides whether lines are printed.
void installLibraryLogCallback(bool debug);
// Whether the Debug setting holds a value (read at start-up).
bool debugSettingPresent();

// Where the lines go (standard output unless a test says otherwise).
void setLogOutput(FILE* output);
