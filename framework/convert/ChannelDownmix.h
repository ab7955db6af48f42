// Channel layouts and mixdown of interleaved 32-bit float PCM, used by the
// audio converter's decoder thread: classify a channel layout code and a
// mixdown code into channel modes, reorder the channels of frames from one
// channel map into another, and mix frames down through an 8 x 8 gain matrix.
#pragma once

#include <cstddef>
#include <cstdint>

// Channel identities.
enum ChannelIdentity : int8_t {
    kChannelCentre = 0,
    kChannelLeft = 1,
    kChannelRight = 2,
    kChannelLeftSurround = 3,  // also the single surround S of the one-rear-channel modes
    kChannelRightSurround = 4,
    kChannelLeftSurround2 = 5,
    kChannelRightSurround2 = 6,
    kChannelLFE = 7,
};

// A channel mode is 0 to 9 (mono; two front; three front; two front one rear;
// three front one rear; two front two rear; three front two rear; three front
// four rear; Dolby Surround; Dolby Pro Logic II), plus this flag for an LFE
// channel.
inline constexpr int kChannelModeLFE = 16;

// Mixdown codes.
inline constexpr uint32_t kMixdownMono = 0x01000001;
inline constexpr uint32_t kMixdownStereo = 0x02002022;
inline constexpr uint32_t kMixdownDolby = 0x042070A2;
inline constexpr uint32_t kMixdownDolbyPlII = 0x084094A2;
inline constexpr uint32_t kMixdownSixChannels = 0x10089176;

// For every mode and both LFE states: the identity at each position and the
// position of each identity (-1 where absent).
struct ChannelMap {
    int8_t identityAt[10][2][8];
    int8_t positionOf[10][2][8];
};

// The standard orders: C L R S/Ls Rs Ls2 Rs2 as present, LFE last.
const ChannelMap& standardChannelMap();
// The order of decoded AC-3 (and True HD) audio: L R C LFE and then the
// surrounds, as present (six channels: L R C LFE Ls Rs).
const ChannelMap& ac3ChannelMap();

// The mode of a channel layout code; unknown codes give two front channels.
int channelModeForLayout(uint32_t layout);
// The output mode of a mixdown code; unknown codes give two front channels.
int channelModeForMixdown(uint32_t mixdown);
int channelCountForMode(int mode);

struct ChannelDownmix {
    int inputMode;
    int outputMode;
    int inputChannels;
    int outputChannels;
    float matrix[8][8];  // [input channel][output channel]
    bool matrixReady;
    float centreLevel;
    float surroundLevel;
    float level;
    float bias;
    ChannelMap inputMap;
    ChannelMap outputMap;
    // Input positions of the centre and of identities 3, 4, 6 and 5; -1 when absent.
    int slots[5];
};

// A new record for the layout and mixdown codes (centre and surround levels
// 1/sqrt(2), overall level 1, no bias, standard maps), or null without memory.
ChannelDownmix* downmixCreate(uint32_t layout, uint32_t mixdown);
// Mixes `frames` frames of input channels into output channels; builds the
// matrix on the first call.
void downmixRun(ChannelDownmix* downmix, float* output, const float* input, size_t frames);
// Frees the record and clears the reference.
void downmixFree(ChannelDownmix** downmix);
// Reorders each frame in place from the source map's order into the target
// map's order for the layout's mode.
void channelRemap(const ChannelMap& source, const ChannelMap& target, uint32_t layout,
                  float* frames, size_t count);
