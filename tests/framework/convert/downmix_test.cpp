// Channel layout classification, channel reordering and the mixdown matrices,
// checked numerically on a multichannel test signal.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "framework/convert/ChannelDownmix.h"

namespace {

// One row for both classification tests: the code is a layout in the first and a mixdown in the
// second. The mode carries the LFE flag where it applies, and the channel count includes the LFE.
struct ModeCase {
    uint32_t code;
    int mode;
    int channels;
};

TEST(ChannelDownmix, ClassifiesLayoutCodes)
{
    // 0x832032 and 0x832132 differ only in bits 8-11, which add the LFE flag to mode 6 and raise
    // the count from 5 to 6.
    const ModeCase cases[] = {
        {0x110010, 0, 1},
        {0x220020, 1, 2},
        {0x220120, 1 | kChannelModeLFE, 3},
        {0x430030, 2, 3},
        {0x521021, 3, 3},
        {0x631031, 4, 4},
        {0x722022, 5, 4},
        {0x832032, 6, 5},
        {0x832132, 6 | kChannelModeLFE, 6},
        {0x942042, 6 | kChannelModeLFE, 6},  // LFE although bits 8-11 are clear
        {0xA34034, 7, 7},
        {0xA34134, 7 | kChannelModeLFE, 8},
        {0x320030, 1, 2},  // unknown: two front channels
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channelModeForLayout(c.code), c.mode) << std::hex << c.code;
        EXPECT_EQ(channelCountForMode(channelModeForLayout(c.code)), c.channels) << std::hex << c.code;
    }
}

TEST(ChannelDownmix, ClassifiesMixdownCodes)
{
    // Dolby and Pro Logic II have modes of their own, 8 and 9, though both carry two channels like
    // stereo. The last code is unknown and falls back to stereo.
    const ModeCase cases[] = {
        {kMixdownMono, 0, 1},
        {kMixdownStereo, 1, 2},
        {kMixdownDolby, 8, 2},
        {kMixdownDolbyPlII, 9, 2},
        {kMixdownSixChannels, 6 | kChannelModeLFE, 6},
        {0x12345678, 1, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(channelModeForMixdown(c.code), c.mode) << std::hex << c.code;
        EXPECT_EQ(channelCountForMode(channelModeForMixdown(c.code)), c.channels) << std::hex << c.code;
    }
}

TEST(ChannelDownmix, RemapsAc3OrderIntoTheStandardOrder)
{
    // L R C LFE Ls Rs -> C L R Ls Rs LFE
    float frames[12] = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60};
    // The remap works in place, frame by frame. The second frame holds ten times the values of the
    // first, so a value taken from the wrong frame would show. The centre, 3, moves from position
    // 2 to position 0.
    channelRemap(ac3ChannelMap(), standardChannelMap(), 0x832132, frames, 2);
    const float expected[12] = {3, 1, 2, 5, 6, 4, 30, 10, 20, 50, 60, 40};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(frames[i], expected[i]) << i;
}

// Single-precision gains as the mixes use them.
constexpr double a = 0.70710677;  // 1/sqrt(2)
constexpr double h = 0.49999997;  // a * a in single precision
// sqrt(2), twice the value of a.
constexpr double b = 1.4142135;
// sqrt(3)/2. Its square and that of 0.5 add up to 1, so in plIIFive each surround keeps its power
// when spread over the two outputs.
constexpr double c = 0.8660254;

// Input channels in the standard order of the layout.
enum { C, L, R, S, Ls = S, Rs, LFE };

using Mix = std::function<std::vector<double>(const std::vector<double>&)>;

struct MixCase {
    const char* what;
    uint32_t layout;
    uint32_t mixdown;
    // The expected mixes read channels by name, so this list turns positions into names. S and Ls
    // share index 3, which works because no layout here has both.
    std::vector<int> order;  // what each input position holds
    Mix expected;
};

// A test signal: a sine of its own frequency and amplitude per channel.
std::vector<float> testSignal(int channels, int frames)
{
    // Frequency, amplitude and phase all depend on the channel, so a swapped channel or a wrong
    // gain changes the result. With six channels the amplitudes run from 0.2 to 0.7.
    std::vector<float> signal(size_t(channels) * frames);
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch)
            signal[size_t(f) * channels + ch] =
                static_cast<float>((0.2 + 0.1 * ch) * std::sin(0.01 * (ch + 1) * (f + 1) + ch));
    }
    return signal;
}

TEST(ChannelDownmix, MixesEveryLayoutOfTheConverterByItsMatrix)
{
    const std::vector<int> stereo = {L, R}, stereoLfe = {L, R, LFE}, quad = {C, L, R, S},
                           five = {C, L, R, Ls, Rs}, six = {C, L, R, Ls, Rs, LFE};
    auto get = [](const std::vector<double>& x, int id) { return x[id]; };
    // The LFE is left out: this same formula serves 2 and 2+LFE, and none of the mixes below reads
    // x[LFE].
    const Mix monoFront = [&](auto& x) { return std::vector<double>{a * (get(x, L) + get(x, R))}; };
    const Mix pass = [&](auto& x) { return std::vector<double>{get(x, L), get(x, R)}; };
    const Mix monoQuad = [&](auto& x) {
        return std::vector<double>{b * x[C] + a * (x[L] + x[R]) + h * x[S]};
    };
    const Mix monoFive = [&](auto& x) {
        return std::vector<double>{b * x[C] + a * (x[L] + x[R]) + h * (x[Ls] + x[Rs])};
    };
    // The single surround goes to both sides with the same sign, at h, which is lower than the
    // centre's a.
    const Mix stereoQuad = [&](auto& x) {
        return std::vector<double>{x[L] + a * x[C] + h * x[S], x[R] + a * x[C] + h * x[S]};
    };
    // With two surrounds each stays on its own side and is as loud as the centre, a instead of h.
    const Mix stereoFive = [&](auto& x) {
        return std::vector<double>{x[L] + a * x[C] + a * x[Ls], x[R] + a * x[C] + a * x[Rs]};
    };
    // The surround enters the two sides with opposite signs, which lets a matrix decoder find it
    // in their difference. S = 1 alone gives about -0.707 on the left and 0.707 on the right.
    const Mix surroundQuad = [&](auto& x) {  // Dolby Surround and Pro Logic II alike
        return std::vector<double>{a * x[C] + x[L] - a * x[S], a * x[C] + x[R] + a * x[S]};
    };
    // Both surrounds have equal gains here, so the mix no longer tells Ls from Rs.
    const Mix dolbyFive = [&](auto& x) {
        return std::vector<double>{a * x[C] + x[L] - a * x[Ls] - a * x[Rs],
                                   a * x[C] + x[R] + a * x[Ls] + a * x[Rs]};
    };
    // Unequal gains keep the surrounds apart: Ls weighs more on the left (0.866 against 0.5) and
    // Rs more on the right.
    const Mix plIIFive = [&](auto& x) {
        return std::vector<double>{a * x[C] + x[L] - c * x[Ls] - 0.5 * x[Rs],
                                   a * x[C] + x[R] + 0.5 * x[Ls] + c * x[Rs]};
    };

    const MixCase cases[] = {
        {"2 to mono", 0x220020, kMixdownMono, stereo, monoFront},
        {"2+LFE to mono", 0x220120, kMixdownMono, stereoLfe, monoFront},
        {"4 to mono", 0x631031, kMixdownMono, quad, monoQuad},
        {"5 to mono", 0x832032, kMixdownMono, five, monoFive},
        {"5.1 to mono", 0x832132, kMixdownMono, six, monoFive},
        {"2 to stereo", 0x220020, kMixdownStereo, stereo, pass},
        {"2+LFE to stereo", 0x220120, kMixdownStereo, stereoLfe, pass},
        {"4 to stereo", 0x631031, kMixdownStereo, quad, stereoQuad},
        {"5 to stereo", 0x832032, kMixdownStereo, five, stereoFive},
        {"5.1 to stereo", 0x832132, kMixdownStereo, six, stereoFive},
        {"2 to Dolby", 0x220020, kMixdownDolby, stereo, pass},
        {"2+LFE to Dolby", 0x220120, kMixdownDolby, stereoLfe, pass},
        {"4 to Dolby", 0x631031, kMixdownDolby, quad, surroundQuad},
        {"5 to Dolby", 0x832032, kMixdownDolby, five, dolbyFive},
        {"5.1 to Dolby", 0x832132, kMixdownDolby, six, dolbyFive},
        {"2 to Pro Logic II", 0x220020, kMixdownDolbyPlII, stereo, pass},
        {"2+LFE to Pro Logic II", 0x220120, kMixdownDolbyPlII, stereoLfe, pass},
        {"4 to Pro Logic II", 0x631031, kMixdownDolbyPlII, quad, surroundQuad},
        {"5 to Pro Logic II", 0x832032, kMixdownDolbyPlII, five, plIIFive},
        {"5.1 to Pro Logic II", 0x832132, kMixdownDolbyPlII, six, plIIFive},
    };
    const int frames = 512;
    for (const auto& mc : cases) {
        SCOPED_TRACE(mc.what);
        ChannelDownmix* downmix = downmixCreate(mc.layout, mc.mixdown);
        ASSERT_NE(downmix, nullptr);
        const int in = static_cast<int>(mc.order.size());
        ASSERT_EQ(downmix->inputChannels, in);
        // Enough for this table, whose mixdowns are all mono or two-channel; the six-channel code
        // has its own test below.
        const int out = mc.mixdown == kMixdownMono ? 1 : 2;
        ASSERT_EQ(downmix->outputChannels, out);

        const std::vector<float> input = testSignal(in, frames);
        // The filler lies far outside any possible mix, so a sample the downmix failed to write
        // cannot pass.
        std::vector<float> output(size_t(out) * frames, -99.0f);
        // In two calls: the matrix built by the first serves the second.
        downmixRun(downmix, output.data(), input.data(), frames / 2);
        // The offsets count floats and the last argument counts frames: with two outputs the
        // second half starts at float 512, which is frame 256.
        downmixRun(downmix, output.data() + out * frames / 2, input.data() + in * frames / 2,
                   frames / 2);
        for (int f = 0; f < frames; ++f) {
            // Channels that the layout lacks stay 0 and add nothing to the formulas.
            std::vector<double> x(7, 0.0);
            for (int j = 0; j < in; ++j)
                x[mc.order[j]] = input[size_t(f) * in + j];
            const std::vector<double> want = mc.expected(x);
            for (int k = 0; k < out; ++k)
                ASSERT_NEAR(output[size_t(f) * out + k], want[k], 2e-6) << "frame " << f << " channel " << k;
        }
        // The caller owns the downmix; freeing takes the pointer's address so that it can be set
        // to null.
        downmixFree(&downmix);
        EXPECT_EQ(downmix, nullptr);
    }
}

TEST(ChannelDownmix, Ac3FrameRemappedThenMixedToProLogicII)
{
    float frame[6] = {1, 2, 3, 4, 5, 6};  // L R C LFE Ls Rs
    // The mixer expects the standard order, so the remap has to come first. It turns the frame
    // into 3 1 2 5 6 4.
    channelRemap(ac3ChannelMap(), standardChannelMap(), 0x832132, frame, 1);
    ChannelDownmix* downmix = downmixCreate(0x832132, kMixdownDolbyPlII);
    float out[2] = {};
    downmixRun(downmix, out, frame, 1);
    // About -4.209 on the left and 11.817 on the right. The LFE's 4 appears in neither sum.
    EXPECT_NEAR(out[0], 0.70710677 * 3 + 1 - 0.8660254 * 5 - 0.5 * 6, 1e-5);
    EXPECT_NEAR(out[1], 0.70710677 * 3 + 2 + 0.5 * 5 + 0.8660254 * 6, 1e-5);
    downmixFree(&downmix);
}

TEST(ChannelDownmix, SixChannelCodeKeepsFiveOneAsItIs)
{
    // With this code all six channels come out in their input order, the LFE included, unlike the
    // mono and two-channel mixes.
    ChannelDownmix* downmix = downmixCreate(0x832132, kMixdownSixChannels);
    ASSERT_EQ(downmix->outputChannels, 6);
    const std::vector<float> input = testSignal(6, 64);
    std::vector<float> output(input.size());
    downmixRun(downmix, output.data(), input.data(), 64);
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_FLOAT_EQ(output[i], input[i]) << i;
    downmixFree(&downmix);
}

}  // namespace
