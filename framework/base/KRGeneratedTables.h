// The tables that framework/tools/make_tables.py writes into
// framework/generated/; only the framework's own sources read them.
#pragma once

#include <cstddef>
#include <cstdint>

struct KRLanguage;

namespace krtables {

extern const char* const muxableFormats[];
extern const size_t muxableFormatsCount;
extern const char* const convertFormats[];
extern const size_t convertFormatsCount;
extern const char* const importableExtensions[];
extern const size_t importableExtensionsCount;
extern const uint32_t ac3ChannelLayouts[8][2];

// languageCount rows, then an end row whose name is null.
extern const KRLanguage languages[];
extern const size_t languageCount;
extern const char* const commonLanguages[];
extern const size_t commonLanguageCount;

extern const int8_t modeOrders[10][8];
extern const int8_t modeMainChannels[10];
// The output modes of downmixGains' second index.
extern const int8_t downmixOutputModes[4];
extern const float downmixGains[8][4][8][8];

}  // namespace krtables
