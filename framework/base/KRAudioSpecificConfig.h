// Reading the MPEG-4 AudioSpecificConfig that AAC tracks carry as their
// decoder configuration.
#pragma once

#include <cstddef>
#include <cstdint>

// The 4-bit channel configuration: bits 6..3 of the second byte, or of the
// fifth when the sampling-frequency index (low 3 bits of the first byte and
// top bit of the second) is 15 and a 24-bit explicit frequency comes first.
// 0 when the configuration is too short to hold it (2 bytes, or 5 with the
// explicit frequency), which is also the value of "defined elsewhere".
uint8_t channelConfigFromAudioSpecificConfig(const uint8_t* config, size_t length);
