/*
 * Picks the channel configuration out of the packed bits with shifts and masks, without a general
 * bit reader.
 */
#include "framework/base/KRAudioSpecificConfig.h"

uint8_t channelConfigFromAudioSpecificConfig(const uint8_t* config, size_t length)
{
    if (!config || length < 2)
        return 0;
    const unsigned frequencyIndex = ((config[0] & 0x07u) << 1) | (config[1] >> 7);
    if (frequencyIndex == 15) {
        if (length < 5)
            return 0;
        return uint8_t((config[4] >> 3) & 0x0Fu);
    }
    // For the bytes 0x12 0x10 the frequency index is 4 and this gives 2.
    return uint8_t((config[1] >> 3) & 0x0Fu);
}
