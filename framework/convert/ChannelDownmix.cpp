/*
 * Mixes interleaved float audio from one channel layout to another through a gain matrix, and
 * reorders channels between two channel maps. Layout tags and mixdown keys are first reduced to a
 * mode number, with a flag for the LFE, which indexes the generated tables. The base gains are
 * worked out in the standard channel order, then moved to the positions given by the input and
 * output maps and scaled by the levels. That matrix is built on the first run and kept in the
 * ChannelDownmix, so maps and levels set between creation and that run take effect.
 */
#include "framework/convert/ChannelDownmix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "framework/base/KRGeneratedTables.h"

namespace {

constexpr float kMinus3dB = 0.70710677f;  // 1/sqrt(2) in single precision

// Strips the LFE flag and answers an index that is valid for the ten-row mode tables; anything
// outside 0 to 9 is treated as mode 1.
int modeIndex(int mode)
{
    const int index = mode & ~kChannelModeLFE;
    return index >= 0 && index <= 9 ? index : 1;
}

int lfeIndex(int mode)
{
    return (mode & kChannelModeLFE) ? 1 : 0;
}

int mainChannels(int mode)
{
    return krtables::modeMainChannels[modeIndex(mode)];
}

bool hasIdentity(int mode, int identity)
{
    const int index = modeIndex(mode);
    for (int i = 0; i < krtables::modeMainChannels[index]; ++i) {
        if (krtables::modeOrders[index][i] == identity)
            return true;
    }
    return false;
}

// Writes both directions together, so that identityAt and positionOf stay inverses of each other.
void setEntry(ChannelMap& map, int mode, int lfe, int position, int identity)
{
    map.identityAt[mode][lfe][position] = static_cast<int8_t>(identity);
    map.positionOf[mode][lfe][identity] = static_cast<int8_t>(position);
}

ChannelMap emptyMap()
{
    ChannelMap map;
    // Filling with 0xFF bytes makes every signed entry -1, the mark for "no such channel" that the
    // readers test for.
    std::memset(&map, -1, sizeof map);
    return map;
}

ChannelMap buildStandardMap()
{
    ChannelMap map = emptyMap();
    for (int mode = 0; mode < 10; ++mode) {
        for (int lfe = 0; lfe < 2; ++lfe) {
            const int count = krtables::modeMainChannels[mode];
            for (int i = 0; i < count; ++i)
                setEntry(map, mode, lfe, i, krtables::modeOrders[mode][i]);
            // The LFE follows the main channels, at position 2 when there are two of them. A mode
            // that already fills all eight positions gets none, in line with the cap in
            // channelCountForMode.
            if (lfe && count < 8)
                setEntry(map, mode, lfe, count, kChannelLFE);
        }
    }
    return map;
}

// Decoders give the fronts first (L R, then C), the LFE next, then the
// surrounds in their standard order.
ChannelMap buildAc3Map()
{
    ChannelMap map = emptyMap();
    for (int mode = 0; mode < 10; ++mode) {
        for (int lfe = 0; lfe < 2; ++lfe) {
            int order[8];
            int count = 0;
            for (int id : {kChannelLeft, kChannelRight, kChannelCentre}) {
                if (hasIdentity(mode, id))
                    order[count++] = id;
            }
            if (lfe && krtables::modeMainChannels[mode] < 8)
                order[count++] = kChannelLFE;
            // Adds the channels not yet placed. The three fronts are skipped because the first
            // loop has put them in, so each identity appears once.
            for (int i = 0; i < krtables::modeMainChannels[mode]; ++i) {
                const int id = krtables::modeOrders[mode][i];
                if (id != kChannelLeft && id != kChannelRight && id != kChannelCentre)
                    order[count++] = id;
            }
            for (int i = 0; i < count; ++i)
                setEntry(map, mode, lfe, i, order[i]);
        }
    }
    return map;
}

// Answers the position in the standard order without LFE, or -1 when the mode lacks the channel.
// The result is used as a column index, so ask only for channels the mode has.
int positionIn(int mode, int identity)
{
    return standardChannelMap().positionOf[modeIndex(mode)][0][identity];
}

// Gains for the output modes that no mixdown key selects (2 to 7, and the
// six-channel code): channels the output has pass through; a single rear
// channel and a pair of rear channels are spread or folded into one another;
// anything else folds into the fronts as the stereo mixdown does.
void otherBaseGains(int in, int out, float gains[8][8])
{
    const bool inSingle = in == 3 || in == 4;
    const bool outSingle = out == 3 || out == 4;
    const bool outRear = out >= 3 && out <= 7;
    int stereoIndex = 0;
    // Finds the column set of the stereo mixdown, mode 1, for use by the last branch. The table of
    // output modes must contain mode 1, since nothing else ends this search.
    while (krtables::downmixOutputModes[stereoIndex] != 1)
        ++stereoIndex;
    const float (&stereo)[8][8] = krtables::downmixGains[in][stereoIndex];
    for (int row = 0; row < krtables::modeMainChannels[in]; ++row) {
        const int id = krtables::modeOrders[in][row];
        const bool firstPair = id == kChannelLeftSurround || id == kChannelRightSurround;
        const bool secondPair = id == kChannelLeftSurround2 || id == kChannelRightSurround2;
        // The rear cases must come before the plain pass-through. A single rear channel uses the
        // left surround identity, which a pair has too, so testing hasIdentity first would send it
        // to the left side only at full gain.
        if (outRear && firstPair && inSingle && !outSingle) {
            gains[row][positionIn(out, kChannelLeftSurround)] = kMinus3dB;
            gains[row][positionIn(out, kChannelRightSurround)] = kMinus3dB;
        } else if (outRear && (firstPair || secondPair) && outSingle && !inSingle) {
            // Both sides fold into the one rear channel at 0.7071 each, which keeps the summed
            // power of two unrelated signals unchanged: 0.5 + 0.5 = 1.
            gains[row][positionIn(out, kChannelLeftSurround)] = kMinus3dB;
        } else if (outRear && secondPair && !hasIdentity(out, id)) {
            // The output has only the first pair, so each channel of the second pair joins the
            // first-pair channel on its own side.
            const int target = id == kChannelLeftSurround2 ? kChannelLeftSurround : kChannelRightSurround;
            gains[row][positionIn(out, target)] = kMinus3dB;
        } else if (hasIdentity(out, id)) {
            gains[row][positionIn(out, id)] = 1.0f;
        } else {
            gains[row][positionIn(out, kChannelLeft)] = stereo[row][0];
            gains[row][positionIn(out, kChannelRight)] = stereo[row][1];
        }
    }
}

// The base gains of (input mode, output mode) in the standard orders, with
// the LFE row and column after the main channels.
void baseGains(int inMode, int outMode, float gains[8][8])
{
    // The array parameter is really a pointer, so sizeof gains would not give the matrix size;
    // hence the explicit 64 floats.
    std::memset(gains, 0, sizeof(float) * 64);
    // The Dolby modes exist only as outputs; as input they are two fronts.
    const int in = modeIndex(inMode) > 7 ? 1 : modeIndex(inMode);
    const int out = modeIndex(outMode);
    bool given = false;
    for (int i = 0; i < 4; ++i) {
        if (krtables::downmixOutputModes[i] == out) {
            std::memcpy(gains, krtables::downmixGains[in][i], sizeof(float) * 64);
            given = true;
        }
    }
    if (!given)
        otherBaseGains(in, out, gains);
    // Set last, because the table copy above overwrites the whole matrix. When the output has no
    // LFE, this column lies past its channels and buildMatrix does not read it.
    const int lfeRow = krtables::modeMainChannels[in];
    const int lfeColumn = krtables::modeMainChannels[out];
    if (lfeRow < 8 && lfeColumn < 8)
        gains[lfeRow][lfeColumn] = 1.0f;
}

bool modeHasCentre(int index)
{
    return index == 0 || index == 2 || index == 4 || index == 6 || index == 7;
}

// Fills d.matrix, indexed by input position and then output position, from the base gains. Each
// position is turned into a channel identity through the map in use, then into a row or column of
// the standard order, so the same gains serve any channel order.
void buildMatrix(ChannelDownmix& d)
{
    float base[8][8];
    baseGains(d.inputMode, d.outputMode, base);
    const ChannelMap& standard = standardChannelMap();
    const int inM = modeIndex(d.inputMode), inL = lfeIndex(d.inputMode);
    const int outM = modeIndex(d.outputMode), outL = lfeIndex(d.outputMode);

    // A slot holds the input position of a centre or surround channel, and -1 means the input has
    // none. The level scaling below uses the slots to find its rows.
    std::fill(std::begin(d.slots), std::end(d.slots), -1);
    std::memset(d.matrix, 0, sizeof d.matrix);
    for (int j = 0; j < d.inputChannels; ++j) {
        const int id = d.inputMap.identityAt[inM][inL][j];
        if (id < 0)
            continue;
        const int row = standard.positionOf[inM][inL][id];
        switch (id) {
        case kChannelCentre: d.slots[0] = j; break;
        case kChannelLeftSurround: d.slots[1] = j; break;
        case kChannelRightSurround: d.slots[2] = j; break;
        case kChannelRightSurround2: d.slots[3] = j; break;
        case kChannelLeftSurround2: d.slots[4] = j; break;
        default: break;
        }
        for (int k = 0; k < d.outputChannels; ++k) {
            const int outId = d.outputMap.identityAt[outM][outL][k];
            if (outId < 0 || row < 0)
                continue;
            const int column = standard.positionOf[outM][outL][outId];
            // Entries without a matching channel on both sides keep the 0 from the memset and add
            // nothing to the mix.
            if (column >= 0)
                d.matrix[j][k] = base[row][column] * d.level;
        }
    }

    // The Dolby matrices carry their own levels.
    if (outM <= 7) {
        auto scaleRow = [&](int row, float factor) {
            for (int k = 0; k < 8; ++k)
                d.matrix[row][k] *= factor;
        };
        const bool outHasCentre = outM == 0 || outM == 2 || outM == 4 || outM == 6 || outM == 7;
        // The centre level applies only when the centre has to be folded into other channels. From
        // mode 6 to mode 1 the centre row is scaled; from mode 6 to mode 2 the centre passes
        // through unscaled.
        if (modeHasCentre(inM) && !outHasCentre && d.slots[0] >= 0)
            scaleRow(d.slots[0], d.centreLevel);
        // Between two modes with rear channels, otherBaseGains has already put any folding factor
        // into the gains, so the surround level would reduce them a second time. From mode 6 to
        // mode 5 the surrounds keep their gains; from mode 6 to mode 1 they are scaled.
        const bool bothRear = inM >= 3 && inM <= 7 && outM >= 3 && outM <= 7;
        if (!bothRear) {
            for (int s = 1; s < 5; ++s) {
                if (d.slots[s] >= 0)
                    scaleRow(d.slots[s], d.surroundLevel);
            }
        }
    }
    d.matrixReady = true;
}

}  // namespace

const ChannelMap& standardChannelMap()
{
    static const ChannelMap map = buildStandardMap();
    return map;
}

const ChannelMap& ac3ChannelMap()
{
    static const ChannelMap map = buildAc3Map();
    return map;
}

int channelModeForLayout(uint32_t layout)
{
    // Bits 8 to 11 count the LFE channels.
    const int lfe = (layout & 0xF00) ? kChannelModeLFE : 0;
    // The LFE count is masked out, so one case covers a layout with and without LFE: 0x832132
    // matches 0x832032 and gives mode 6 with the flag. An unlisted tag is treated as stereo, with
    // its LFE flag kept.
    switch (layout & ~0xF00u) {
    case 0x110010: return 0 | lfe;
    case 0x220020: return 1 | lfe;
    case 0x430030: return 2 | lfe;
    case 0x521021: return 3 | lfe;
    case 0x631031: return 4 | lfe;
    case 0x722022: return 5 | lfe;
    case 0x832032: return 6 | lfe;
    case 0x942042: return 6 | kChannelModeLFE;
    case 0xA34034: return 7 | lfe;
    default: return 1 | lfe;
    }
}

// Modes 8 and 9 lie above 7, which makes buildMatrix leave out the centre and surround levels. An
// unknown key gives stereo.
int channelModeForMixdown(uint32_t mixdown)
{
    switch (mixdown) {
    case kMixdownMono: return 0;
    case kMixdownStereo: return 1;
    case kMixdownDolby: return 8;
    case kMixdownDolbyPlII: return 9;
    case kMixdownSixChannels: return 6 | kChannelModeLFE;
    default: return 1;
    }
}

int channelCountForMode(int mode)
{
    // The cap matches the arrays, which have eight positions per mode, and the maps, which leave
    // the LFE out when the main channels fill them.
    return std::min(8, mainChannels(mode) + lfeIndex(mode));
}

// The object comes from calloc and goes back through downmixFree, not delete. No constructor runs,
// so ChannelDownmix has to remain plain data. Answers null when memory runs out.
ChannelDownmix* downmixCreate(uint32_t layout, uint32_t mixdown)
{
    auto* d = static_cast<ChannelDownmix*>(std::calloc(1, sizeof(ChannelDownmix)));
    if (!d)
        return nullptr;
    d->inputMode = channelModeForLayout(layout);
    d->outputMode = channelModeForMixdown(mixdown);
    d->inputChannels = channelCountForMode(d->inputMode);
    d->outputChannels = channelCountForMode(d->outputMode);
    d->centreLevel = kMinus3dB;
    d->surroundLevel = kMinus3dB;
    d->level = 1.0f;
    d->bias = 0.0f;
    d->inputMap = standardChannelMap();
    d->outputMap = standardChannelMap();
    d->matrixReady = false;
    return d;
}

// The input holds frames times inputChannels floats and the output frames times outputChannels.
// The buffers must not overlap, since a frame's first output sample is written before the second
// one reads the input frame again. The first call also writes the matrix into `d`.
void downmixRun(ChannelDownmix* d, float* output, const float* input, size_t frames)
{
    if (!d || !output || !input)
        return;
    if (!d->matrixReady)
        buildMatrix(*d);
    const int in = d->inputChannels;
    const int out = d->outputChannels;
    for (size_t f = 0; f < frames; ++f) {
        // Both buffers are interleaved: with 6 channels in and 2 out, frame 3 is read from index
        // 18 and written at index 6.
        const float* src = input + f * in;
        float* dst = output + f * out;
        for (int k = 0; k < out; ++k) {
            float sum = 0.0f;
            for (int j = 0; j < in; ++j)
                sum += src[j] * d->matrix[j][k];
            dst[k] = sum + d->bias;
        }
    }
}

// Takes the address of the pointer so that it can be cleared, which makes a second call harmless:
// free accepts null.
void downmixFree(ChannelDownmix** downmix)
{
    if (!downmix)
        return;
    std::free(*downmix);
    *downmix = nullptr;
}

// Reorders each frame in place from the source map's channel order to the target map's. The
// channel count comes from the layout, so `frames` must hold `count` frames of exactly that many
// floats.
void channelRemap(const ChannelMap& source, const ChannelMap& target, uint32_t layout,
                  float* frames, size_t count)
{
    if (!frames)
        return;
    const int mode = channelModeForLayout(layout);
    const int m = modeIndex(mode), l = lfeIndex(mode);
    const int n = channelCountForMode(mode);
    float scratch[8];
    for (size_t f = 0; f < count; ++f) {
        float* frame = frames + f * n;
        // The copy is needed because a position may be overwritten before its old sample has been
        // moved. A mode has at most 8 channels, so a frame fits the scratch array.
        std::memcpy(scratch, frame, sizeof(float) * n);
        for (int j = 0; j < n; ++j) {
            const int id = target.identityAt[m][l][j];
            const int from = id >= 0 ? source.positionOf[m][l][id] : -1;
            // A channel that the target expects but the source map lacks becomes silence instead
            // of keeping a sample of another channel.
            frame[j] = from >= 0 ? scratch[from] : 0.0f;
        }
    }
}
