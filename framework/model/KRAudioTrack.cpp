/*
 * Reads a sound track's volume, channel count and references from an open MP4 file, and writes the
 * changed ones back. The constructor fills the fields directly, whereas setters such as setVolume
 * also record a mark that writeToFile checks later. A reference is held either as a stored id or
 * as a weak pointer to a track; the constructor and the unarchiver give ids, and the setters give
 * pointers. writeReference settles the two into one id at the time of writing, so the target needs
 * its own id in the file by then.
 */
#include "framework/model/KRAudioTrack.h"

#include "framework/base/KRAudioSpecificConfig.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"

// These strings are the link between setters and writer: a setter passes one to markChanged, and
// writeToFile or writeReference asks isChanged about the same one.
const QString KRAudioTrack::ChangedVolume = QStringLiteral("volume");
const QString KRAudioTrack::ChangedFallback = QStringLiteral("fallback");
const QString KRAudioTrack::ChangedFollows = QStringLiteral("follows");
const QString KRAudioTrack::MixdownDolbyProLogicII = QStringLiteral("VNDolbyPlIIMixdown");

namespace {

// Gives 0 when the property cannot be read, so callers cannot tell a missing value from a stored
// 0; for channels and track ids both mean "none known".
uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    return MP4GetTrackIntegerProperty(file, id, path, &value) ? value : 0;
}

}  // namespace

KRAudioTrack::KRAudioTrack() : _mixdownType(MixdownDolbyProLogicII)
{
    storeName(defaultName());
    storeLanguage(QStringLiteral("Unknown"));
    setMediaType(KRTrackTypeSound);
}

KRAudioTrack::KRAudioTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : KRTrack(sourceURL, trackId, fileHandle)
{
    const MP4TrackId id = Id();
    float volume = 0;
    // An unreadable volume becomes 0 here and does not keep the member's default of 1.
    _volume = MP4GetTrackFloatProperty(fileHandle, id, "tkhd.volume", &volume) ? volume : 0;
    setMediaType(KRTrackTypeSound);

    // Entries without an ES description (AC-3, ALAC) have no object type.
    const uint8_t objectType = MP4HaveTrackAtom(fileHandle, id, "mdia.minf.stbl.stsd.*.esds")
                                   ? MP4GetTrackEsdsObjectTypeId(fileHandle, id)
                                   : 0;
    if (objectType == 169) {
        // DTS, as the muxer writes it: the sample entry's own count.
        _channels = uint32_t(trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.mp4a.channels"));
    } else {
        // For these object types the channel count comes out of the decoder configuration. If
        // there is none, _channels stays 0.
        if (objectType == 64 || objectType == 102 || objectType == 103 || objectType == 104) {
            uint8_t* config = nullptr;
            uint32_t size = 0;
            if (MP4GetTrackESConfiguration(fileHandle, id, &config, &size) && config && size > 0)
                _channels = channelConfigFromAudioSpecificConfig(config, size);
            // The library allocates the configuration for the caller, so it is released here once
            // the count has been taken from it.
            MP4ReleaseMemory(config);
        } else if (objectType == 224 || objectType == 230) {
            // 16-bit PCM: bytes per unit of time, two per channel.
            const uint32_t size = MP4GetSampleSize(fileHandle, id, 1);
            // The two checks on the duration keep the division below from running on zero or on
            // the library's invalid marker. A first sample of 4608 bytes lasting 1152 units gives
            // 4608 / 2 / 1152 = 2 channels.
            const MP4Duration duration = MP4GetSampleDuration(fileHandle, id, 1);
            if (duration != 0 && duration != MP4_INVALID_DURATION)
                _channels = uint32_t((size / 2) / duration);
        }
        // An AC-3 or ALAC entry has object type 0, so neither branch above took it and its count
        // is read from its own atom. AC-3 alone also fills the layout tag.
        if (MP4HaveTrackAtom(fileHandle, id, "mdia.minf.stbl.stsd.ac-3.dac3")) {
            const uint64_t acmod = trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.ac-3.dac3.acmod");
            const uint64_t lfeon = trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.ac-3.dac3.lfeon");
            ac3ChannelsForMode(acmod, lfeon, &_channels, &_channelLayoutTag);
        } else if (MP4HaveTrackAtom(fileHandle, id, "mdia.minf.stbl.stsd.alac")) {
            _channels = uint32_t(trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.alac.channels"));
        }
    }

    // Just the ids are read, because the tracks they name may not exist as objects yet.
    // KRFile::reconnectReferences turns them into pointers once the whole list is loaded.
    if (MP4HaveTrackAtom(fileHandle, id, "tref.fall"))
        _fallbackTrackId = uint32_t(trackInteger(fileHandle, id, "tref.fall.entries.trackId"));
    if (MP4HaveTrackAtom(fileHandle, id, "tref.folw"))
        _followsTrackId = uint32_t(trackInteger(fileHandle, id, "tref.folw.entries.trackId"));
}

void KRAudioTrack::setVolume(float volume)
{
    _volume = volume;
    markChanged(ChangedVolume);
}

// A null track is allowed and removes the reference: with no track and id 0, writeReference takes
// the box out of the file.
void KRAudioTrack::setFallbackTrack(const std::shared_ptr<KRTrack>& track)
{
    _fallbackTrack = track;
    _fallbackTrackId = 0;
    markChanged(ChangedFallback);
}

void KRAudioTrack::setFollowsTrack(const std::shared_ptr<KRTrack>& track)
{
    _followsTrack = track;
    _followsTrackId = 0;
    markChanged(ChangedFollows);
}

QString KRAudioTrack::defaultName() const
{
    return KRTrackTypeSound;
}

QString KRAudioTrack::formatSummary() const
{
    return QStringLiteral("%1, %2 ch").arg(format()).arg(_channels);
}

QString KRAudioTrack::description() const
{
    return KRTrack::description() + QStringLiteral(", %1 ch").arg(_channels);
}

// Leaves the file alone when the track is already in it and this reference has not changed.
// Otherwise a live target's id replaces the stored one, and if the pointer is empty or expired the
// stored id counts. With an existing box, id 0 removes it and another id overwrites its entry;
// without a box, one is added for a non-zero id only.
void KRAudioTrack::writeReference(MP4FileRef fileHandle, const QString& mark, const std::weak_ptr<KRTrack>& track,
                                  uint32_t& trackId, const char* box, const char* entry)
{
    if (!isChanged(mark) && muxed())
        return;
    if (const std::shared_ptr<KRTrack> target = track.lock())
        trackId = target->Id();  // 0 while that track is not written yet
    const MP4TrackId id = Id();
    if (MP4HaveTrackAtom(fileHandle, id, box)) {
        if (trackId == 0)
            MP4RemoveAllTrackReferences(fileHandle, box, id);
        else
            MP4SetTrackIntegerProperty(fileHandle, id, entry, trackId);
    } else if (trackId != 0) {
        MP4AddTrackReference(fileHandle, box, trackId, id);
    }
}

bool KRAudioTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    // Without a handle or an id there is no track to set properties on, so the base class decides
    // the result.
    if (!fileHandle || Id() == 0)
        return KRTrack::writeToFile(fileHandle, error);
    writeBaseFields(fileHandle);
    // A track new to the file gets its volume written even if nobody changed it. KRFile raises the
    // muxed flag only after the tracks are written, so the test still sees a new track as new.
    if (isChanged(ChangedVolume) || !muxed())
        MP4SetTrackFloatProperty(fileHandle, Id(), "tkhd.volume", _volume);
    writeReference(fileHandle, ChangedFallback, _fallbackTrack, _fallbackTrackId, "tref.fall",
                   "tref.fall.entries.trackId");
    writeReference(fileHandle, ChangedFollows, _followsTrack, _followsTrackId, "tref.folw",
                   "tref.folw.entries.trackId");
    return true;
}

std::shared_ptr<KRTrack> KRAudioTrack::makeEmpty() const
{
    return std::make_shared<KRAudioTrack>();
}

std::shared_ptr<KRTrack> KRAudioTrack::copy() const
{
    // The cast relies on the base copy returning an object of this class, which is the kind
    // makeEmpty creates. The references are copied as ids, without the weak pointers; one that was
    // set as a track has id 0, so the copy starts without it.
    auto other = std::static_pointer_cast<KRAudioTrack>(KRTrack::copy());
    other->_volume = _volume;
    other->_channels = _channels;
    other->_channelLayoutTag = _channelLayoutTag;
    other->_fallbackTrackId = _fallbackTrackId;
    other->_followsTrackId = _followsTrackId;
    other->_mixdownType = _mixdownType;
    return other;
}

std::shared_ptr<KRAudioTrack> KRAudioTrack::makeAACCompanion()
{
    // The copy keeps the source's channel count at first. For a six-channel track,
    // KRFile::addTrack later records 6 as the companion's source channels and sets its channels to
    // 2.
    auto companion = std::static_pointer_cast<KRAudioTrack>(copy());
    companion->setNeedConversion(true);
    companion->setMixdownType(MixdownDolbyProLogicII);
    // The fallback is a weak pointer, so the caller has to keep the returned companion alive or
    // the reference expires.
    setFallbackTrack(companion);
    return companion;
}

void KRAudioTrack::encodeWithCoder(KRKeyedArchiver& coder) const
{
    KRTrack::encodeWithCoder(coder);
    coder.encodeInt32(QStringLiteral("KRAudioTrackVersion"), 1);
    coder.encodeFloat(QStringLiteral("volume"), _volume);
    // Unsigned 32-bit values are stored as 64-bit integers, which hold their whole range without a
    // change of sign. initWithCoder narrows them back under the same keys.
    coder.encodeInt64(QStringLiteral("channels"), _channels);
    coder.encodeInt64(QStringLiteral("channelLayoutTag"), _channelLayoutTag);
    coder.encodeInt64(QStringLiteral("fallbackTrackId"), _fallbackTrackId);
    coder.encodeString(QStringLiteral("mixdownType"), _mixdownType);
    coder.encodeInt64(QStringLiteral("followsTrackId"), _followsTrackId);
    coder.encodeInt64(QStringLiteral("sourceChannels"), _sourceChannels);
}

void KRAudioTrack::initWithCoder(KRKeyedUnarchiver& coder)
{
    KRTrack::initWithCoder(coder);
    _volume = coder.decodeFloat(QStringLiteral("volume"));
    _channels = uint32_t(coder.decodeInt64(QStringLiteral("channels")));
    _channelLayoutTag = uint32_t(coder.decodeInt64(QStringLiteral("channelLayoutTag")));
    _fallbackTrackId = uint32_t(coder.decodeInt64(QStringLiteral("fallbackTrackId")));
    _mixdownType = coder.decodeString(QStringLiteral("mixdownType"));
    _followsTrackId = uint32_t(coder.decodeInt64(QStringLiteral("followsTrackId")));
    _sourceChannels = uint32_t(coder.decodeInt64(QStringLiteral("sourceChannels")));
}
