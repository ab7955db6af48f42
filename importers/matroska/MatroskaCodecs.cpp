/*
 * Turns a parsed track entry into a format name, a time scale and, for VobSub, a palette record.
 * The functions keep no state and work from the entry or bytes passed in; names come from a fixed
 * table, and the palette text is scanned by hand with small character helpers that do not depend
 * on the locale.
 */
#include "importers/matroska/MatroskaCodecs.h"

#include <cstring>
#include <string_view>

#include "framework/base/KRFormats.h"
#include "importers/KRCodecRecords.h"

namespace {

const QString kFormatNameMLP = QStringLiteral("MLP");

// The format is held by reference, so the table copies no string and does not need the string
// constants to be constructed before it.
struct CodecName {
    const char* codecId;
    const QString& format;
};

const CodecName kCodecNames[] = {
    {"V_MPEG4/ISO/AVC", KRFormatNameH264},
    {"A_AAC", KRFormatNameAAC},
    {"A_AAC/MPEG4/LC", KRFormatNameAAC},
    {"A_AAC/MPEG2/LC", KRFormatNameAAC},
    {"A_AC3", KRFormatNameAC3},
    {"V_MPEG4/ISO/SP", KRFormatNameMPEG4Visual},
    {"V_MPEG4/ISO/ASP", KRFormatNameMPEG4Visual},
    {"V_MPEG2", KRFormatNameMPEG2},
    {"A_DTS", KRFormatNameDTS},
    {"A_VORBIS", KRFormatNameVorbis},
    {"A_FLAC", KRFormatNameFLAC},
    {"A_MPEG/L3", KRFormatNameMP3},
    {"A_TRUEHD", KRFormatNameTrueHD},
    {"A_MLP", kFormatNameMLP},
    {"S_TEXT/UTF8", KRFormatNameText},
    {"S_TEXT/ASS", KRFormatNameSSA},
    {"S_TEXT/SSA", KRFormatNameSSA},
    {"S_VOBSUB", KRFormatNameVobSub},
    {"S_HDMV/PGS", KRFormatNamePGS},
};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t hexValue(char c)
{
    // Relies on isHexDigit having accepted the character. A letter is folded to lower case first,
    // so 'B' becomes 'b' and gives 11.
    if (c <= '9')
        return uint32_t(c - '0');
    return uint32_t((c | 0x20) - 'a' + 10);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

QString matroskaCodecIDToHumanReadableName(const TrackInfo& track)
{
    if (!track.codecId)
        return QStringLiteral("Unknown");
    for (const CodecName& name : kCodecNames) {
        if (std::strcmp(track.codecId, name.codecId) == 0)
            return name.format;
    }
    return QString::fromUtf8(track.codecId);
}

uint32_t matroskaTimescale(const TrackInfo& track)
{
    switch (track.type) {
    case 1:
        return 100000;
    case 2: {
        const int32_t rate = matroskaFixedInt(track.audio.samplingFreq);
        // A rate of 0 is below 24000 too, so such an AC-3 track gets 48000, while other audio
        // without a positive rate gets 0.
        if (track.codecId && std::strcmp(track.codecId, "A_AC3") == 0 && rate < 24000)
            return 48000;
        return rate > 0 ? uint32_t(rate) : 0;
    }
    default:
        return 1000;
    }
}

QByteArray vobSubPaletteRecord(const uint8_t* codecPrivate, size_t size)
{
    uint32_t palette[16] = {};
    // A null pointer becomes an empty view, so a record is still made, with sixteen zero colours.
    const std::string_view text(reinterpret_cast<const char*>(codecPrivate), codecPrivate ? size : 0);
    const size_t found = text.find("palette:");
    if (found != std::string_view::npos) {
        // Like the format "palette: %lx, %lx, ...": blanks anywhere between
        // the items, each value with an optional 0x, a comma between them;
        // reading stops at the first item that is not there.
        size_t pos = found + std::strlen("palette:");
        for (int entry = 0; entry < 16; ++entry) {
            if (entry > 0) {
                while (pos < text.size() && isBlank(text[pos]))
                    ++pos;
                if (pos >= text.size() || text[pos] != ',')
                    break;
                ++pos;
            }
            while (pos < text.size() && isBlank(text[pos]))
                ++pos;
            // The prefix is skipped only when a digit follows it. In "0xzz" the 0 is read as the
            // colour 0, and the x, which is no comma, ends the list.
            if (pos + 2 < text.size() && text[pos] == '0' && (text[pos + 1] | 0x20) == 'x' &&
                isHexDigit(text[pos + 2]))
                pos += 2;
            if (pos >= text.size() || !isHexDigit(text[pos]))
                break;
            uint32_t value = 0;
            while (pos < text.size() && isHexDigit(text[pos]))
                value = (value << 4) | hexValue(text[pos++]);
            palette[entry] = value;
        }
    }
    return makeVobSubPaletteRecord(palette, 16);
}
