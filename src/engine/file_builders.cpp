// MP4File: one builder per kind of track. Each makes a complete, empty track
// that samples can be written to: the trak skeleton of AddTrack, the media
// header box of the track's kind, one sample entry in "stsd" with its fields
// and configuration boxes, and the fixed sample duration where the codec has
// one. Beside them: the video sample-entry extensions (pixel aspect ratio,
// clean aperture, colour), the H.264 parameter sets, and the AMR and H.263
// configuration fields.
//
// Paths below are relative to the track ("mdia.minf.stbl.stsd.mp4a...") and
// go through the track path of MakeTrackName.
#include <strings.h>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/box/atom_avcc.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The sample rate of a sound entry as 16.16 fixed point. A rate that the
// integer half cannot hold is stored as 0 rather than as the wrong rate its
// low bits would give; readers then take it from the decoder configuration.
uint32_t SoundEntryRate(uint32_t timeScale)
{
    // 44100 becomes 0xAC440000, with the rate in the upper half and a zero fraction. 65535 is the
    // last rate that fits; 96000 gives 0.
    return timeScale <= 0xFFFF ? timeScale << 16 : 0;
}

// A null name is simply no match, so the result of GetTrackMediaDataName can be passed in
// unchecked. Case is ignored.
bool IsEntry(const char* name, const char* type)
{
    return name && strcasecmp(name, type) == 0;
}

}  // namespace

// ---- Steps shared by the builders ----------------------------------------------------------------

namespace {

// What the common steps of a builder do besides its entry's own fields.
struct TrackKind {
    // The handler decides what GetTrackType later reports; mediaHeader and entryType are the box
    // types created in "minf" and "stsd". The two flags switch on optional steps: the reference
    // from the OD track and an empty "udta.name" box.
    const char* handler;
    const char* mediaHeader;
    const char* entryType;
    bool odReference;
    bool userDataName;
};

}  // namespace

// The common steps: track, OD reference, media header, sample entry, name
// box and entry count. Header values and entry fields are the caller's.
static uint32_t AddTrackOfKind(MP4File& file, const TrackKind& kind, uint32_t timeScale,
                               void (*headerValues)(MP4File&, uint32_t, void*), void* context)
{
    // The track must exist first, since every later step finds its place through the new track id.
    // The id is also what the builder returns to its caller.
    uint32_t trackId = file.AddTrack(kind.handler, timeScale);
    if (kind.odReference)
        file.AddTrackToOdTrack(trackId);
    // The callback receives context untyped, so function and context must be passed as a pair:
    // SetSize reads a Size through it, SetVolume ignores it. A null callback leaves the header
    // values as AddTrack made them.
    if (headerValues)
        headerValues(file, trackId, context);
    // Index 0 puts the media header in front of the boxes AddTrack has already placed in "minf".
    file.InsertChildAtom(file.FindTrackAtom(trackId, "mdia.minf"), kind.mediaHeader, 0);
    // The path lives in the buffer shared by all MakeTrackName calls, so it is built anew for each
    // step here and not kept in a variable.
    file.AddChildAtom(file.MakeTrackName(trackId, "mdia.minf.stbl.stsd"), kind.entryType);
    if (kind.userDataName)
        file.AddDescendantAtoms(file.FindTrackAtom(trackId, nullptr), "udta.name");

    // Adding the entry box does not touch the count field of "stsd", so it is raised by hand.
    // Without this the table would hold an entry that its own count does not mention.
    MP4Property* pCountProperty = nullptr;
    file.FindIntegerProperty(file.MakeTrackName(trackId, "mdia.minf.stbl.stsd.entryCount"), &pCountProperty);
    AdjustCount(pCountProperty);
    return trackId;
}

namespace {

void SetVolume(MP4File& file, uint32_t trackId, void*)
{
    file.SetTrackFloatValue(trackId, "tkhd.volume", 1.0f);
}

// Carries the two dimensions through the untyped context of AddTrackOfKind. The builders keep it
// on their stack, which is enough because the callback runs before AddTrackOfKind returns.
struct Size {
    uint16_t width;
    uint16_t height;
};

void SetSize(MP4File& file, uint32_t trackId, void* context)
{
    // These are the display dimensions in the track header, held as fractional numbers. The
    // whole-pixel dimensions in the sample entry are separate fields, which the video builders set
    // themselves.
    const Size* size = static_cast<const Size*>(context);
    file.SetTrackFloatValue(trackId, "tkhd.width", float(size->width));
    file.SetTrackFloatValue(trackId, "tkhd.height", float(size->height));
}

// The ISMACryp boxes of a protected entry ("enca" or "encv"), appended below
// its "sinf", and their six fields.
void AddIsmaCrypBoxes(MP4File& file, uint32_t trackId, const char* entry, uint32_t schemeType, uint16_t schemeVersion,
                      uint8_t keyIndicatorLength, uint8_t ivLength, bool selectiveEncryption, const char* kmsUri)
{
    // "sinf" has to be in the entry already, as the new boxes are attached to it by path. The
    // order matters below too: "schi" must exist before "iKMS" and "iSFM" can be put in it, and
    // all four before their fields are set. The original format in "sinf.frma" is left to the
    // caller.
    std::string sinf = std::string("mdia.minf.stbl.stsd.") + entry + ".sinf";
    file.AddChildAtom(file.MakeTrackName(trackId, sinf.c_str()), "schm");
    file.AddChildAtom(file.MakeTrackName(trackId, sinf.c_str()), "schi");
    std::string schi = sinf + ".schi";
    file.AddChildAtom(file.MakeTrackName(trackId, schi.c_str()), "iKMS");
    file.AddChildAtom(file.MakeTrackName(trackId, schi.c_str()), "iSFM");

    file.SetTrackIntegerValue(trackId, (sinf + ".schm.scheme_type").c_str(), schemeType);
    file.SetTrackIntegerValue(trackId, (sinf + ".schm.scheme_version").c_str(), schemeVersion);
    file.SetTrackStringValue(trackId, (schi + ".iKMS.kms_URI").c_str(), kmsUri);
    file.SetTrackIntegerValue(trackId, (schi + ".iSFM.selective-encryption").c_str(), selectiveEncryption ? 1 : 0);
    file.SetTrackIntegerValue(trackId, (schi + ".iSFM.key-indicator-length").c_str(), keyIndicatorLength);
    file.SetTrackIntegerValue(trackId, (schi + ".iSFM.IV-length").c_str(), ivLength);
}

// Works for any entry that comes with an "esds" box. The builders here pass stream type 0x05 for
// sound entries and 0x04 for video entries. The decoder's own configuration bytes are not set
// here.
void SetEsdsFields(MP4File& file, uint32_t trackId, const char* entry, uint8_t objectType, uint8_t streamType)
{
    std::string esds = std::string("mdia.minf.stbl.stsd.") + entry + ".esds";
    file.SetTrackIntegerValue(trackId, (esds + ".ESID").c_str(), 0);
    file.SetTrackIntegerValue(trackId, (esds + ".decConfigDescr.objectTypeId").c_str(), objectType);
    file.SetTrackIntegerValue(trackId, (esds + ".decConfigDescr.streamType").c_str(), streamType);
}

}  // namespace

// ---- Audio ---------------------------------------------------------------------------------------------

uint32_t MP4File::AddAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t audioType)
{
    // SetVolume gives the track header full volume, which the sound builders share. The time scale
    // serves as the sample rate as well, so a caller should pass the sampling rate for the entry
    // to be right.
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "mp4a", true, true}, timeScale, SetVolume, nullptr);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4a.timeScale", SoundEntryRate(timeScale));
    SetEsdsFields(*this, trackId, "mp4a", audioType, 0x05);
    // The duration is in units of timeScale: 1024 at 48000 is about 21.3 ms per sample.
    GetTrack(trackId)->SetFixedSampleDuration(sampleDuration);
    return trackId;
}

uint32_t MP4File::AddAC3AudioTrack(uint32_t samplingRate, uint8_t fscod, uint8_t bsid, uint8_t bsmod, uint8_t acmod,
                                   uint8_t lfeon, uint8_t bit_rate_code)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "ac-3", true, true}, samplingRate, SetVolume, nullptr);

    // Set straight on the properties found; AddTrack has passed the guard.
    auto set = [this, trackId](const char* path, const char* missing, uint64_t value) {
        MP4Property* pProperty = nullptr;
        if (!FindProperty(MakeTrackName(trackId, path), &pProperty) || !pProperty ||
            pProperty->GetType() < KindInteger8 || pProperty->GetType() > KindInteger64)
            THROW_EXCEPTION(missing);
        static_cast<MP4IntegerProperty*>(pProperty)->SetValue(value);
    };
    set("mdia.minf.stbl.stsd.ac-3.samplingRate", "no ac-3.samplingRate property", samplingRate);
    set("mdia.minf.stbl.stsd.ac-3.dac3.fscod", "no dac3.fscod property", fscod);
    set("mdia.minf.stbl.stsd.ac-3.dac3.bsid", "no dac3.bsid property", bsid);
    set("mdia.minf.stbl.stsd.ac-3.dac3.bsmod", "no dac3.bsmod property", bsmod);
    set("mdia.minf.stbl.stsd.ac-3.dac3.acmod", "no dac3.acmod property", acmod);
    set("mdia.minf.stbl.stsd.ac-3.dac3.lfeon", "no dac3.lfeon property", lfeon);
    set("mdia.minf.stbl.stsd.ac-3.dac3.bit_rate_code", "no dac3.bit_rate_code property", bit_rate_code);

    // The track's time scale is the sampling rate, so the duration counts audio samples: 1536 at
    // 48000 Hz is 32 ms.
    GetTrack(trackId)->SetFixedSampleDuration(1536);
    return trackId;
}

// Unlike most sound builders, this one asks for no OD reference and sets no fixed sample duration.
uint32_t MP4File::AddALACAudioTrack(uint32_t timeScale)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "alac", false, true}, timeScale, SetVolume, nullptr);
    // The decoder configuration box inside the entry, of the same type.
    AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd.alac"), "alac");
    // Entry and configuration box share the name "alac", so the nesting depth tells them apart:
    // "stsd.alac" is the entry, "stsd.alac.alac" the configuration. The rate set here is the
    // entry's.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.alac.timeScale", SoundEntryRate(timeScale));
    return trackId;
}

uint32_t MP4File::AddULawAudioTrack(uint32_t timeScale)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "ulaw", true, false}, timeScale, SetVolume, nullptr);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.ulaw.timeScale", SoundEntryRate(timeScale));
    // One sample stands for 20 ms of sound: 8000 * 20 / 1000 = 160. The division drops a
    // remainder, so 11025 gives 220 rather than 220.5.
    GetTrack(trackId)->SetFixedSampleDuration(uint32_t(timeScale * 20) / 1000);
    return trackId;
}

uint32_t MP4File::AddALawAudioTrack(uint32_t timeScale)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "alaw", true, false}, timeScale, SetVolume, nullptr);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.alaw.timeScale", SoundEntryRate(timeScale));
    // 20 ms per sample, computed as for the "ulaw" track.
    GetTrack(trackId)->SetFixedSampleDuration(uint32_t(timeScale * 20) / 1000);
    return trackId;
}

uint32_t MP4File::AddAmrTrack(uint32_t timeScale, uint16_t modeSet, uint8_t modeChangePeriod, uint8_t framesPerSample,
                              bool isAmrWideband)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", isAmrWideband ? "sawb" : "samr", true, false}, timeScale,
                                      SetVolume, nullptr);
    // The AMR entry's rate field is 16 bits, not fixed point.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.timeScale", timeScale);
    // The star stands for "sawb" or "samr", so the same paths serve both bands. It is unambiguous
    // because the new track has just this one entry.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.modeSet", modeSet);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.modeChangePeriod", modeChangePeriod);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.framesPerSample", framesPerSample);
    GetTrack(trackId)->SetFixedSampleDuration(uint32_t(timeScale * 20) / 1000);
    return trackId;
}

uint32_t MP4File::AddEncAudioTrack(uint32_t timeScale, uint64_t sampleDuration, uint8_t audioType, uint32_t schemeType,
                                   uint16_t schemeVersion, uint8_t keyIndicatorLength, uint8_t ivLength,
                                   bool selectiveEncryption, const char* kmsUri, bool useIsmaCryp)
{
    uint32_t trackId = AddTrackOfKind(*this, {"soun", "smhd", "enca", true, false}, timeScale, SetVolume, nullptr);
    // The scheme, key, IV and URI arguments are used only in this branch. Without useIsmaCryp the
    // entry is still "enca", but nothing is written to its protection fields.
    if (useIsmaCryp) {
        // "frma" records what the entry was before protection, so that a reader knows how to treat
        // the decrypted samples. GetTrackMediaDataOriginalFormat reads it back.
        SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.enca.sinf.frma.data-format", MP4FourCCToInt("mp4a"));
        AddIsmaCrypBoxes(*this, trackId, "enca", schemeType, schemeVersion, keyIndicatorLength, ivLength,
                         selectiveEncryption, kmsUri);
    }
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.enca.timeScale", timeScale);
    SetEsdsFields(*this, trackId, "enca", audioType, 0x05);
    GetTrack(trackId)->SetFixedSampleDuration(sampleDuration);
    return trackId;
}

void MP4File::SetAmrVendor(uint32_t trackId, uint32_t vendor)
{
    // As with the other AMR setters, the star lets one path reach the "damr" box of either a
    // "samr" or a "sawb" entry. The track must have been made as an AMR track, or the path leads
    // nowhere.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.vendor", vendor);
}

void MP4File::SetAmrDecoderVersion(uint32_t trackId, uint8_t decoderVersion)
{
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.decoderVersion", decoderVersion);
}

void MP4File::SetAmrModeSet(uint32_t trackId, uint16_t modeSet)
{
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.modeSet", modeSet);
}

uint16_t MP4File::GetAmrModeSet(uint32_t trackId)
{
    // The mode set is a 16-bit field, so narrowing the general integer value loses nothing.
    return uint16_t(GetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.*.damr.modeSet"));
}

// ---- Video ---------------------------------------------------------------------------------------------

uint32_t MP4File::AddVideoTrackSkeleton(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                        const char* entryType)
{
    Size size = {width, height};
    uint32_t trackId = AddTrackOfKind(*this, {"vide", "vmhd", entryType, true, false}, timeScale, SetSize, &size);
    // Held until the first sample's size replaces it.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsz.sampleSize", sampleDuration);
    GetTrack(trackId)->SetFixedSampleDuration(sampleDuration);
    return trackId;
}

uint32_t MP4File::AddVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                uint8_t videoType)
{
    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "mp4v");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4v.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4v.height", height);
    // The object type in "esds" is what tells the codecs of "mp4v" tracks apart, and what
    // CountTracks and FindTrackId compare with their subType.
    SetEsdsFields(*this, trackId, "mp4v", videoType, 0x04);
    return trackId;
}

uint32_t MP4File::AddJpegVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height)
{
    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "jpeg");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.jpeg.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.jpeg.height", height);
    return trackId;
}

// The track starts with an "avcC" box whose parameter-set tables still have to be filled, through
// AddH264SequenceParameterSet and AddH264PictureParameterSet. lengthSizeMinusOne is one less than
// the bytes of the length before each NAL unit: 3 means four-byte lengths.
uint32_t MP4File::AddH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                    uint8_t AVCProfileIndication, uint8_t profile_compatibility,
                                    uint8_t AVCLevelIndication, uint8_t lengthSizeMinusOne)
{
    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "avc1");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.height", height);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.avcC.AVCProfileIndication", AVCProfileIndication);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.avcC.profile_compatibility", profile_compatibility);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.avcC.AVCLevelIndication", AVCLevelIndication);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.avc1.avcC.lengthSizeMinusOne", lengthSizeMinusOne);
    return trackId;
}

uint32_t MP4File::AddH263VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                    uint8_t h263Level, uint8_t h263Profile, uint32_t avgBitrate, uint32_t maxBitrate)
{
    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "s263");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.height", height);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.h263Level", h263Level);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.h263Profile", h263Profile);
    // The bit rate box is added here, after the entry, and its two fields can be set only once it
    // exists. SetH263Bitrates later depends on it being there.
    AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd.s263.d263"), "bitr");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.bitr.avgBitrate", avgBitrate);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.bitr.maxBitrate", maxBitrate);
    return trackId;
}

uint32_t MP4File::AddEncVideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                   uint8_t videoType, const MP4IsmaCrypParams* params, const char* dataFormat)
{
    // Checked before the track is added, because params is read only after the skeleton has been
    // built and a null found then would leave a half-made track in the file.
    ASSERT(params);
    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "encv");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.height", height);
    // dataFormat is the four-character type the entry would have had without protection.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.sinf.frma.data-format", MP4FourCCToInt(dataFormat));
    AddIsmaCrypBoxes(*this, trackId, "encv", params->schemeType, params->schemeVersion, params->keyIndicatorLength,
                     params->ivLength, params->selectiveEncryption != 0, params->kmsUri);
    SetEsdsFields(*this, trackId, "encv", videoType, 0x04);
    return trackId;
}

uint32_t MP4File::AddEncH264VideoTrack(uint32_t timeScale, uint64_t sampleDuration, uint16_t width, uint16_t height,
                                       MP4Atom* sourceAvcC, const MP4IsmaCrypParams* params)
{
    ASSERT(params);
    // The cast gives null both for a null source and for a box of another class, so the one check
    // after it covers both before the file is changed.
    MP4AvcCAtom* pSourceAvcC = dynamic_cast<MP4AvcCAtom*>(sourceAvcC);
    ASSERT(pSourceAvcC);

    uint32_t trackId = AddVideoTrackSkeleton(timeScale, sampleDuration, width, height, "encv");
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.width", width);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.height", height);

    // The new "avcC" starts out empty and takes its contents from the source box, so no profile or
    // level arguments are needed. Further parameter sets can still be added, since
    // FindAvcConfiguration accepts "encv" entries.
    MP4Atom* pAvcC = AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd.encv"), "avcC");
    pSourceAvcC->Clone(static_cast<MP4AvcCAtom*>(pAvcC));

    AddIsmaCrypBoxes(*this, trackId, "encv", params->schemeType, params->schemeVersion, params->keyIndicatorLength,
                     params->ivLength, params->selectiveEncryption != 0, params->kmsUri);
    // Protected H.264 is marked with the format "264b" here instead of a format chosen by the
    // caller, as AddEncVideoTrack has it.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.encv.sinf.frma.data-format", MP4FourCCToInt("264b"));
    return trackId;
}

void MP4File::SetH263Vendor(uint32_t trackId, uint32_t vendor)
{
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.vendor", vendor);
}

void MP4File::SetH263DecoderVersion(uint32_t trackId, uint8_t decoderVersion)
{
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.decoderVersion", decoderVersion);
}

void MP4File::SetH263Bitrates(uint32_t trackId, uint32_t avgBitrate, uint32_t maxBitrate)
{
    // Both rates are replaced together; to change one, the caller has to pass the other's present
    // value again.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.bitr.avgBitrate", avgBitrate);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.s263.d263.bitr.maxBitrate", maxBitrate);
}

// ---- H.264 parameter sets ----------------------------------------------------------------------------------

namespace {

// The three properties of one parameter-set table of an "avcC" box.
struct ParameterSetTable {
    // A null member means that the property was not found or is of the wrong kind, so callers must
    // test before use. pLength and pUnit are parallel columns, one row per set, and pCount is the
    // separate field that says how many rows are valid.
    MP4IntegerProperty* pCount = nullptr;
    MP4IntegerProperty* pLength = nullptr;
    MP4BytesProperty* pUnit = nullptr;
};

ParameterSetTable FindParameterSetTable(MP4Atom* pAvcCAtom, const char* countName, const char* lengthName,
                                        const char* unitName)
{
    ParameterSetTable table;
    // A missing box gives a table of null members, so callers report it the same way as missing
    // properties and need no test of their own.
    if (!pAvcCAtom)
        return table;
    MP4Property* pProperty = nullptr;
    if (pAvcCAtom->FindProperty(countName, &pProperty) && pProperty && IsIntegerKind(pProperty))
        table.pCount = static_cast<MP4IntegerProperty*>(pProperty);
    // Cleared before each lookup, so that a failed one cannot leave the previous property behind.
    pProperty = nullptr;
    if (pAvcCAtom->FindProperty(lengthName, &pProperty) && pProperty && IsIntegerKind(pProperty))
        table.pLength = static_cast<MP4IntegerProperty*>(pProperty);
    pProperty = nullptr;
    if (pAvcCAtom->FindProperty(unitName, &pProperty) && pProperty && pProperty->GetType() == KindBytes)
        table.pUnit = static_cast<MP4BytesProperty*>(pProperty);
    return table;
}

// The row of a set equal to the given one, or -1. Only rows that both
// columns hold are compared.
int64_t FindParameterSet(const ParameterSetTable& table, const uint8_t* pBytes, uint16_t length)
{
    // All three members must be set. The smallest of the three numbers limits the search: with a
    // count of 3, 2 lengths and 3 units, only rows 0 and 1 are compared.
    uint32_t rows = uint32_t(table.pCount->GetValue());
    rows = std::min(rows, std::min(table.pLength->GetCount(), table.pUnit->GetCount()));
    for (uint32_t row = 0; row < rows; row++) {
        // The cheap length comparison comes first, and the bytes are fetched only for rows that
        // pass it.
        if (table.pLength->GetValue(row) != length)
            continue;
        uint8_t* pStored = nullptr;
        uint32_t storedSize = 0;
        table.pUnit->GetValue(&pStored, &storedSize, row);
        // The stored block may be shorter than its length column says, so its real size is checked
        // before memcmp reads length bytes. A set of length 0 matches on length alone, which keeps
        // memcmp away from a null pBytes.
        if (storedSize >= length && (length == 0 || std::memcmp(pStored, pBytes, length) == 0))
            return row;
    }
    return -1;
}

void AppendParameterSet(const ParameterSetTable& table, const uint8_t* pBytes, uint16_t length)
{
    // Each column is extended at its own end, as the two need not be equally long in a file that
    // was read in. The count goes up last, once both columns have their new row.
    uint32_t row = table.pLength->GetCount();
    table.pLength->InsertValue(length, row);
    uint32_t unitRow = table.pUnit->GetCount();
    table.pUnit->SetCount(unitRow + 1);
    table.pUnit->SetValue(pBytes, length, unitRow);
    AdjustCount(table.pCount);
}

}  // namespace

namespace {

// Reads the chroma format and bit depths of a High-profile sequence
// parameter set (a NAL unit with its one-byte header). False for other
// profiles and for a unit too short to say.
bool ReadHighProfileFormat(const uint8_t* pUnit, uint16_t length, uint8_t& chromaFormat, uint8_t& lumaMinus8,
                           uint8_t& chromaMinus8)
{
    // Emulation prevention bytes (00 00 03) are not part of the syntax.
    std::vector<uint8_t> rbsp;
    // Starts at 1 to leave out the NAL header. A byte 03 is dropped when the two before it are
    // zero: 00 00 03 01 becomes 00 00 01. The test i >= 3 keeps the header from passing as one of
    // those zeros.
    for (uint16_t i = 1; i < length; i++) {
        if (i >= 3 && pUnit[i] == 3 && pUnit[i - 1] == 0 && pUnit[i - 2] == 0)
            continue;
        rbsp.push_back(pUnit[i]);
    }
    // Profile, constraint flags and level take three bytes, and at least one more is needed for
    // the fields after them. An empty unit ends here as well, before rbsp[0] is read.
    if (rbsp.size() < 4)
        return false;
    uint8_t profile = rbsp[0];
    if (profile != 100 && profile != 110 && profile != 122 && profile != 144)
        return false;

    size_t bit = 24;  // after profile, constraint flags and level
    bool ok = true;
    // Reads from the highest bit of each byte down. Past the end it clears ok and returns 0, so
    // the code below can read on without testing each step and check ok once at the end.
    auto readBit = [&]() -> uint32_t {
        if (bit >= rbsp.size() * 8) {
            ok = false;
            return 0;
        }
        uint32_t value = (rbsp[bit / 8] >> (7 - bit % 8)) & 1;
        bit++;
        return value;
    };
    // An Exp-Golomb number: as many bits follow the first 1 as there were zeros before it. For
    // 00101 there are two zeros, the following bits are 01, and the value is 4 - 1 + 1 = 4.
    auto readUe = [&]() -> uint32_t {
        uint32_t zeros = 0;
        while (ok && readBit() == 0) {
            // More than 31 zeros cannot be a valid 32-bit number here, and the shift of 1u below
            // would be undefined for 32. The ok in the loop condition ends the run of zeros that
            // readBit supplies past the end of the data.
            if (++zeros > 31) {
                ok = false;
                return 0;
            }
        }
        uint32_t value = 0;
        for (uint32_t i = 0; i < zeros; i++)
            value = value << 1 | readBit();
        return (1u << zeros) - 1 + value;
    };

    // The id is not used but must be read, as its length varies and the next field starts where it
    // ends. In the unit 67 64 00 1F AC, the last byte is 1 010 1 1 00: id 0, chroma format 1 and
    // both depths 0, which means 8 bits.
    readUe();  // seq_parameter_set_id
    uint32_t chroma = readUe();
    if (chroma == 3)
        readBit();  // separate_colour_plane_flag
    uint32_t luma = readUe();
    uint32_t chromaDepth = readUe();
    // The outputs are written only after all values have passed: chroma format 0 to 3, and depths
    // of 0 to 7 above 8 bits. On false the caller's variables keep what they had.
    if (!ok || chroma > 3 || luma > 7 || chromaDepth > 7)
        return false;
    chromaFormat = uint8_t(chroma);
    lumaMinus8 = uint8_t(luma);
    chromaMinus8 = uint8_t(chromaDepth);
    return true;
}

// The "avcC" box of an "avc1" or "encv" track in pAvcCAtom (null when the
// entry has none); false for a track of any other entry, which takes no
// parameter sets.
bool FindAvcConfiguration(MP4File& file, uint32_t trackId, MP4Atom*& pAvcCAtom)
{
    // The name is null for a track with several entries; IsEntry matches nothing then, and the
    // result is false.
    const char* format = file.GetTrackMediaDataName(trackId);
    if (IsEntry(format, "avc1"))
        pAvcCAtom = file.FindTrackAtom(trackId, "mdia.minf.stbl.stsd.avc1.avcC");
    else if (IsEntry(format, "encv"))
        pAvcCAtom = file.FindTrackAtom(trackId, "mdia.minf.stbl.stsd.encv.avcC");
    else
        return false;
    return true;
}

}  // namespace

// Adding the same set twice is harmless: a set already in the table is skipped. A track of another
// codec is passed over without a message, while an H.264 track with an incomplete "avcC" is
// logged.
void MP4File::AddH264SequenceParameterSet(uint32_t trackId, const uint8_t* pSequence, uint16_t sequenceLength)
{
    MP4Atom* pAvcCAtom = nullptr;
    if (!FindAvcConfiguration(*this, trackId, pAvcCAtom))
        return;

    ParameterSetTable table = FindParameterSetTable(pAvcCAtom, "avcC.numOfSequenceParameterSets",
                                                    "avcC.sequenceEntries.sequenceParameterSetLength",
                                                    "avcC.sequenceEntries.sequenceParameterSetNALUnit");
    if (!table.pCount || !table.pLength || !table.pUnit) {
        globalLog.printError("%s: \"%s\": Could not find avcC properties", "AddH264SequenceParameterSet", GetLogName());
        return;
    }
    // A null pointer is accepted only with length 0, since the bytes are compared and copied
    // below.
    if (!pSequence && sequenceLength) {
        globalLog.printError("%s: \"%s\": no sequence parameter set bytes", "AddH264SequenceParameterSet",
                             GetLogName());
        return;
    }
    // The duplicate test comes before the limit, so repeating a known set on a full table is no
    // error.
    if (FindParameterSet(table, pSequence, sequenceLength) >= 0)
        return;
    // The count is a 5-bit field: a 32nd set could not be written.
    if (table.pCount->GetValue() >= 31) {
        globalLog.printError("%s: \"%s\": too many sequence parameter sets", "AddH264SequenceParameterSet",
                             GetLogName());
        return;
    }
    // Has to be read before the append, which raises the count and would make this false for every
    // set.
    bool first = table.pCount->GetValue() == 0;
    AppendParameterSet(table, pSequence, sequenceLength);

    // A High-profile record carries the stream's chroma format and bit
    // depths after its parameter sets; they come from the first set.
    uint8_t chromaFormat = 0, lumaMinus8 = 0, chromaMinus8 = 0;
    // For sets after the first, the && skips the parsing altogether. The static cast holds because
    // FindAvcConfiguration returns only boxes found under the type "avcC".
    if (first && ReadHighProfileFormat(pSequence, sequenceLength, chromaFormat, lumaMinus8, chromaMinus8))
        static_cast<MP4AvcCAtom*>(pAvcCAtom)->SetHighProfileExtension(chromaFormat, lumaMinus8, chromaMinus8);
}

// Follows the same steps as for sequence sets: find the table, check the bytes, skip duplicates,
// test the limit, append. Picture sets do not change the chroma format or bit depths in the box.
void MP4File::AddH264PictureParameterSet(uint32_t trackId, const uint8_t* pPicture, uint16_t pictureLength)
{
    MP4Atom* pAvcCAtom = nullptr;
    if (!FindAvcConfiguration(*this, trackId, pAvcCAtom))
        return;

    ParameterSetTable table = FindParameterSetTable(pAvcCAtom, "avcC.numOfPictureParameterSets",
                                                    "avcC.pictureEntries.pictureParameterSetLength",
                                                    "avcC.pictureEntries.pictureParameterSetNALUnit");
    if (!table.pLength || !table.pUnit) {
        globalLog.printError("%s: \"%s\": Could not find avcC picture table properties", "AddH264PictureParameterSet",
                             GetLogName());
        return;
    }
    MP4IntegerProperty* pCount = table.pCount;
    ASSERT(pCount);
    if (!pPicture && pictureLength) {
        globalLog.printError("%s: \"%s\": no picture parameter set bytes", "AddH264PictureParameterSet", GetLogName());
        return;
    }
    // The result is signed and 64 bits wide so that -1 can stand beside any 32-bit row number; row
    // 0 is a valid match, hence >= 0.
    int64_t match = FindParameterSet(table, pPicture, pictureLength);
    if (match >= 0) {
        globalLog.printVerbose1("\"%s\": picture matches %d", GetLogName(), int(match));
        return;
    }
    // The count is an 8-bit field.
    if (pCount->GetValue() >= 255) {
        globalLog.printError("%s: \"%s\": too many picture parameter sets", "AddH264PictureParameterSet", GetLogName());
        return;
    }
    AppendParameterSet(table, pPicture, pictureLength);
    globalLog.printVerbose1("\"%s\": new picture added %d", GetLogName(), int(pCount->GetValue()));
}

// ---- Video sample-entry extensions -------------------------------------------------------------------------

namespace {

// The "avc1" or "mp4v" entry the extensions go into, or "" for other entries.
std::string ExtensibleEntry(MP4File& file, uint32_t trackId)
{
    file.FindTrackIndex(trackId);
    const char* format = file.GetTrackMediaDataName(trackId);
    // The path takes the entry's type as it is stored in the file, while the comparison ignores
    // case. An "encv" entry gets no extensions, even when it holds H.264.
    if (IsEntry(format, "avc1") || IsEntry(format, "mp4v"))
        return std::string("mdia.minf.stbl.stsd.") + format;
    return std::string();
}

// The entry's box of that type: an entry carries at most one, so a second
// call sets the fields of the box the first call made.
void AddExtensionBox(MP4File& file, uint32_t trackId, const std::string& entry, const char* type)
{
    MP4Atom* pEntryAtom = file.FindTrackAtom(trackId, entry.c_str());
    ASSERT(pEntryAtom);
    // The new box goes after the entry's present children, so configuration boxes such as "avcC"
    // keep their places.
    if (!pEntryAtom->FindChild(type))
        file.InsertChildAtom(pEntryAtom, type, pEntryAtom->GetNumberOfChildAtoms());
}

}  // namespace

// A track with another kind of entry is left unchanged and its id is returned all the same, so the
// result does not tell whether the box was written. A spacing of 4 to 3 describes pixels a third
// wider than they are high.
uint32_t MP4File::AddPixelAspectRatio(uint32_t trackId, uint32_t hSpacing, uint32_t vSpacing)
{
    std::string entry = ExtensibleEntry(*this, trackId);
    if (entry.empty())
        return trackId;
    AddExtensionBox(*this, trackId, entry, "pasp");
    SetTrackIntegerValue(trackId, (entry + ".pasp.hSpacing").c_str(), hSpacing);
    SetTrackIntegerValue(trackId, (entry + ".pasp.vSpacing").c_str(), vSpacing);
    return trackId;
}

uint32_t MP4File::AddCleanAperture(uint32_t trackId, uint32_t cleanApertureWidthN, uint32_t cleanApertureWidthD,
                                   uint32_t cleanApertureHeightN, uint32_t cleanApertureHeightD, uint32_t horizOffN,
                                   uint32_t horizOffD, uint32_t vertOffN, uint32_t vertOffD)
{
    std::string entry = ExtensibleEntry(*this, trackId);
    if (entry.empty())
        return trackId;
    AddExtensionBox(*this, trackId, entry, "clap");
    // Each name starts with a dot because it is appended to the entry's path, giving for example
    // "mdia.minf.stbl.stsd.avc1.clap.horizOffN". The width, height and two offsets are fractions,
    // each as a pair of fields: a width of 704 is written as 704 and 1.
    const struct {
        const char* name;
        uint32_t value;
    } fields[] = {
        {".clap.cleanApertureWidthN", cleanApertureWidthN},
        {".clap.cleanApertureWidthD", cleanApertureWidthD},
        {".clap.cleanApertureHeightN", cleanApertureHeightN},
        {".clap.cleanApertureHeightD", cleanApertureHeightD},
        {".clap.horizOffN", horizOffN},
        {".clap.horizOffD", horizOffD},
        {".clap.vertOffN", vertOffN},
        {".clap.vertOffD", vertOffD},
    };
    for (const auto& field : fields)
        SetTrackIntegerValue(trackId, (entry + field.name).c_str(), field.value);
    return trackId;
}

uint32_t MP4File::AddColr(uint32_t trackId, uint16_t primariesIndex, uint16_t transferFunctionIndex,
                          uint16_t matrixIndex)
{
    std::string entry = ExtensibleEntry(*this, trackId);
    if (entry.empty())
        return trackId;
    // The box must be there before the three indexes are set through paths that lead into it.
    AddExtensionBox(*this, trackId, entry, "colr");
    SetTrackIntegerValue(trackId, (entry + ".colr.primariesIndex").c_str(), primariesIndex);
    SetTrackIntegerValue(trackId, (entry + ".colr.transferFunctionIndex").c_str(), transferFunctionIndex);
    SetTrackIntegerValue(trackId, (entry + ".colr.matrixIndex").c_str(), matrixIndex);
    return trackId;
}

// ---- Text, captions, subpictures, control and hint tracks -------------------------------------------------

uint32_t MP4File::AddSubtitleTrack(uint32_t timeScale, uint16_t width, uint16_t height)
{
    Size size = {width, height};
    uint32_t trackId = AddTrackOfKind(*this, {"sbtl", "nmhd", "tx3g", false, false}, timeScale, SetSize, &size);

    // One font: id 1, "Arial", the entry's default font.
    MP4Atom* pFtabAtom = AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd.tx3g"), "ftab");
    MP4Property* pCount = nullptr;
    MP4Property* pFontId = nullptr;
    MP4Property* pFontName = nullptr;
    pFtabAtom->FindProperty("ftab.entryCount", &pCount);
    pFtabAtom->FindProperty("ftab.fontEntries.fontID", &pFontId);
    pFtabAtom->FindProperty("ftab.fontEntries.name", &pFontName);
    // The results of the three lookups are not tested one by one; this check covers them all
    // before the casts.
    ASSERT(pCount && pFontId && pFontName);
    MP4IntegerProperty* pIds = static_cast<MP4IntegerProperty*>(pFontId);
    MP4StringProperty* pNames = static_cast<MP4StringProperty*>(pFontName);
    // The font table has a count and two parallel columns, and all three must grow together to
    // keep the row whole. The string column first gets an empty place through SetCount, which
    // SetValue then fills.
    AdjustCount(pCount);
    pIds->InsertValue(1, pIds->GetCount());
    uint32_t nameRow = pNames->GetCount();
    pNames->SetCount(nameRow + 1);
    pNames->SetValue("Arial", nameRow);

    // Must equal the id put into the font table above, or the entry would refer to a font it does
    // not list.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.tx3g.fontID", 1);
    return trackId;
}

// Needs nothing beyond the shared steps: the entry gets no fields of its own here, and the size
// goes only into the track header.
uint32_t MP4File::AddCCTrack(uint32_t timeScale, uint16_t width, uint16_t height)
{
    Size size = {width, height};
    return AddTrackOfKind(*this, {"clcp", "nmhd", "c608", false, false}, timeScale, SetSize, &size);
}

uint32_t MP4File::AddSubpicTrack(uint32_t timeScale, uint16_t width, uint16_t height)
{
    Size size = {width, height};
    uint32_t trackId = AddTrackOfKind(*this, {"subp", "nmhd", "mp4s", false, false}, timeScale, SetSize, &size);
    SetTrackIntegerValue(trackId, "tkhd.layer", 0);
    // The entry is described through "esds" as for MPEG-4 sound and video, with object type 0xE0
    // and stream type 0x38.
    SetEsdsFields(*this, trackId, "mp4s", 0xE0, 0x38);
    return trackId;
}

uint32_t MP4File::AddTextTrack(uint32_t refTrackId)
{
    // Taking the time scale of the other track lets times be carried over between the two without
    // conversion. Nothing else is taken from it, and no reference to it is written.
    uint32_t timeScale = GetTrackTimeScale(refTrackId);
    return AddTrackOfKind(*this, {"text", "gmhd", "text", false, false}, timeScale, nullptr, nullptr);
}

uint32_t MP4File::AddHintTrack(uint32_t refTrackId)
{
    uint32_t timeScale = GetTrackTimeScale(refTrackId);
    uint32_t trackId = AddTrackOfKind(*this, {"hint", "hmhd", "rtp ", false, false}, timeScale, nullptr, nullptr);
    // The hint entry states its time scale once more in its own "tims" box, equal to that of the
    // track. The space in "rtp " is part of the type, as it is in "sdp " below.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.rtp .tims.timeScale", timeScale);

    MP4Atom* pTrakAtom = FindTrackAtom(trackId, nullptr);
    // The "tref.hint" box has to be made first, because the next call adds refTrackId to it by
    // path. That reference is what ties the hint track to the media track it describes.
    AddDescendantAtoms(pTrakAtom, "tref.hint");
    AddTrackReferenceEntry(MakeTrackName(trackId, "tref.hint"), refTrackId);
    AddDescendantAtoms(pTrakAtom, "udta.hnti.sdp ");
    AddDescendantAtoms(pTrakAtom, "udta.hinf");
    return trackId;
}

// The common part of control tracks. No header values are set, as such a track has neither a
// volume nor a picture size.
uint32_t MP4File::AddControlTrackSkeleton(uint32_t timeScale, uint64_t sampleDuration, const char* entryType)
{
    uint32_t trackId = AddTrackOfKind(*this, {"cntl", "nmhd", entryType, false, false}, timeScale, nullptr, nullptr);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsz.sampleSize", sampleDuration);
    GetTrack(trackId)->SetFixedSampleDuration(sampleDuration);
    return trackId;
}

uint32_t MP4File::AddHrefTrack(uint32_t timeScale, uint64_t sampleDuration, const char* baseUrl)
{
    uint32_t trackId = AddControlTrackSkeleton(timeScale, sampleDuration, "href");
    // Without a base URL there is no "burl" box at all, rather than one with an empty string. When
    // there is one, the box is added before its string is set through it.
    if (baseUrl) {
        AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd.href"), "burl");
        SetTrackStringValue(trackId, "mdia.minf.stbl.stsd.href.burl.base_url", baseUrl);
    }
    return trackId;
}

}  // namespace mp4::impl
