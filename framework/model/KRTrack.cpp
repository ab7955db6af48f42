/*
 * Implements what all tracks share: loading properties from an MP4 file, recording edits, writing
 * them back, copying, archiving and handing out samples while muxing. The setters store a value
 * and mark its key, and writeBaseFields later uses those marks, together with the muxed flag, to
 * decide which properties reach the file. Copies and archives carry the marks along, so pending
 * edits survive both. Sample delivery is separate and works through the muxer record, which is
 * neither archived nor copied whole.
 */
#include "framework/model/KRTrack.h"

#include "framework/mux/KRFileImporter.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/base/KRLanguages.h"
#include "framework/mux/KRMP4Utilities.h"
#include "framework/base/KRMacRoman.h"
#include "framework/text/KRTimeStrings.h"

// These texts are keys of _updatedProperty, which goes into archives as it is. Changing one would
// orphan the marks in documents already saved.
const QString KRTrack::ChangedName = QStringLiteral("name");
const QString KRTrack::ChangedLanguage = QStringLiteral("language");
const QString KRTrack::ChangedEnabled = QStringLiteral("enabled");
const QString KRTrack::ChangedAlternateGroup = QStringLiteral("alternate_group");
const QString KRTrack::ChangedStartOffset = QStringLiteral("start_offset");

namespace {

const QString kTrue = QStringLiteral("True");

}  // namespace

// _muxed stays false here, which makes writeBaseFields write name, language, enabled flag and
// alternate group even without a change mark.
KRTrack::KRTrack() : _name(QStringLiteral("Unknown Track")), _enabled(true) {}

KRTrack::KRTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : _Id(uint32_t(trackId)), _sourceURL(sourceURL), _muxed(true)
{
    if (!fileHandle)
        return;
    const MP4TrackId id = _Id;
    _format = describeTrackFormat(fileHandle, id);
    _name = describeTrackName(fileHandle, id);
    _language = describeTrackLanguage(fileHandle, id);

    _bitrate = MP4GetTrackBitRate(fileHandle, id);
    const MP4Duration mediaDuration = MP4GetTrackDuration(fileHandle, id);
    // The invalid duration is a marker, not a length, and must not be converted. Otherwise media
    // ticks become milliseconds: 90000 ticks at a time scale of 45000 give 2000.
    _duration = mediaDuration == MP4_INVALID_DURATION
                    ? 0
                    : MP4ConvertFromTrackDuration(fileHandle, id, mediaDuration, 1000);
    _timescale = MP4GetTrackTimeScale(fileHandle, id);

    _startOffset = readTrackStartOffset(fileHandle, id);
    _size = trackDataSize(fileHandle, id);

    uint64_t flags = 0;
    // Bit 0 of the track header flags means enabled. When the property cannot be read, the track
    // keeps the member's default, disabled.
    if (MP4GetTrackIntegerProperty(fileHandle, id, "tkhd.flags", &flags))
        _enabled = (flags & 1) != 0;
    uint64_t group = 0;
    if (MP4GetTrackIntegerProperty(fileHandle, id, "tkhd.alternate_group", &group))
        _alternate_group = group;
}

KRTrack::~KRTrack() = default;

// ---- Marked changes ----------------------------------------------------------------

void KRTrack::markChanged(const QString& key, const QString& value)
{
    _isEdited = true;
    // Inserting replaces an earlier entry, so repeated edits of a property leave one mark.
    _updatedProperty.insert(key, value);
}

void KRTrack::setName(const QString& name)
{
    // The virtual call lets each kind supply its own default name.
    _name = name.isEmpty() ? defaultName() : name;
    markChanged(ChangedName);
}

void KRTrack::setLanguage(const QString& language)
{
    _language = language;
    markChanged(ChangedLanguage);
}

void KRTrack::setEnabled(bool enabled)
{
    _enabled = enabled;
    markChanged(ChangedEnabled);
}

void KRTrack::setAlternate_group(uint64_t group)
{
    _alternate_group = group;
    markChanged(ChangedAlternateGroup);
}

void KRTrack::setStartOffset(int64_t offset)
{
    _startOffset = offset;
    markChanged(ChangedStartOffset);
}

// ---- Overridable operations --------------------------------------------------------

QString KRTrack::defaultName() const
{
    return QStringLiteral("Unknown Track");
}

QString KRTrack::formatSummary() const
{
    return _format;
}

QString KRTrack::timeString() const
{
    return clockTimeString(int64_t(_duration), 1000);
}

QString KRTrack::description() const
{
    // Bytes per millisecond, times 8: kbit/s. A track without duration has no rate.
    const unsigned long long rate = _duration == 0 ? 0 : (_size / _duration) * 8;
    return QStringLiteral("Track: %1, %2, %3, %4 kbit/s, %5")
        .arg(int32_t(_Id))
        .arg(_name, timeString())
        .arg(rate)
        .arg(_format);
}

void KRTrack::writeBaseFields(MP4FileRef fileHandle)
{
    const MP4TrackId id = _Id;
    if (isChanged(ChangedName) || !_muxed) {
        // A null or default name is written as an empty one, so a placeholder title does not end
        // up in the file.
        if (_name.isNull() || isDefaultTrackName(_name))
            MP4SetTrackName(fileHandle, id, "");
        else
            MP4SetTrackName(fileHandle, id, encodeTrackName(_name).constData());
    }
    if (isChanged(ChangedAlternateGroup) || !_muxed)
        MP4SetTrackIntegerProperty(fileHandle, id, "tkhd.alternate_group", _alternate_group);
    // Unlike the other properties, the offset ignores _muxed: it is applied only when marked, so a
    // new track needs a setStartOffset call for it to take effect.
    if (isChanged(ChangedStartOffset))
        applyTrackStartOffset(fileHandle, id, _startOffset);
    // The model holds the English name, while the file takes the three-letter ISO 639-2 code.
    if (isChanged(ChangedLanguage) || !_muxed)
        MP4SetTrackLanguage(fileHandle, id, languageByEnglishName(_language).iso6392);
    if (isChanged(ChangedEnabled) || !_muxed) {
        if (_enabled)
            setTrackEnabledFlag(fileHandle, id);
        else
            setTrackDisabledFlag(fileHandle, id);
    }
}

bool KRTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    // MP4 track ids start at 1, so 0 means that the track has no place in a file yet.
    if (!fileHandle || _Id == 0) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Failed to modify track"), std::nullopt, KRErrorTrackWrite);
        return false;
    }
    writeBaseFields(fileHandle);
    return true;
}

// ---- Copying -------------------------------------------------------------------------

std::shared_ptr<KRTrack> KRTrack::makeEmpty() const
{
    return std::make_shared<KRTrack>();
}

// Fields are assigned directly, not through the setters, so the copy has exactly the marks of its
// source. The media type is left as the constructor behind makeEmpty() set it.
void KRTrack::copyBaseFieldsInto(KRTrack& other) const
{
    other._Id = _Id;
    other._sourceId = _sourceId;
    other._sourceURL = _sourceURL;
    other._sourceFormat = _sourceFormat;
    other._format = _format;
    other._name = _name;
    other._language = _language;
    other._enabled = _enabled;
    other._alternate_group = _alternate_group;
    other._startOffset = _startOffset;
    other._size = _size;
    other._timescale = _timescale;
    other._bitrate = _bitrate;
    other._duration = _duration;
    other._updatedProperty = _updatedProperty;
    // The copy gets a record of its own with just the weak importer link. Sharing the queue would
    // make two tracks take samples from each other.
    if (_helper) {
        other._helper = std::make_unique<muxer_helper>();
        other._helper->importer = _helper->importer;
    }
}

std::shared_ptr<KRTrack> KRTrack::copy() const
{
    std::shared_ptr<KRTrack> other = makeEmpty();
    copyBaseFieldsInto(*other);
    return other;
}

// ---- Archive -----------------------------------------------------------------------------

void KRTrack::encodeWithCoder(KRKeyedArchiver& coder) const
{
    // Raise this number when the layout changes, and let initWithCoder test it, as it does for
    // dataLength.
    coder.encodeInt32(QStringLiteral("KRTrackVersion"), 2);
    coder.encodeInt64(QStringLiteral("Id"), _Id);
    coder.encodeInt64(QStringLiteral("sourceId"), _sourceId);
    coder.encodeUrl(QStringLiteral("sourceURL"), _sourceURL);
    coder.encodeString(QStringLiteral("sourceFormat"), _sourceFormat);
    coder.encodeString(QStringLiteral("format"), _format);
    coder.encodeString(QStringLiteral("name"), _name);
    coder.encodeString(QStringLiteral("language"), _language);
    coder.encodeBool(QStringLiteral("enabled"), _enabled);
    coder.encodeInt64(QStringLiteral("alternate_group"), qint64(_alternate_group));
    coder.encodeInt64(QStringLiteral("startOffset"), _startOffset);
    coder.encodeBool(QStringLiteral("isEdited"), _isEdited);
    coder.encodeBool(QStringLiteral("muxed"), _muxed);
    coder.encodeBool(QStringLiteral("needConversion"), _needConversion);
    // The unsigned value is stored by its bits and cast back on reading: 4294967295 is archived as
    // -1 and returns unchanged.
    coder.encodeInt32(QStringLiteral("timescale"), qint32(_timescale));
    coder.encodeInt32(QStringLiteral("bitrate"), qint32(_bitrate));
    coder.encodeInt64(QStringLiteral("duration"), qint64(_duration));
    coder.encodeInt64(QStringLiteral("dataLength"), qint64(_size));
    coder.encodeVariantMap(QStringLiteral("updatedProperty"), _updatedProperty);
}

void KRTrack::initWithCoder(KRKeyedUnarchiver& coder)
{
    const qint32 version = coder.decodeInt32(QStringLiteral("KRTrackVersion"));
    _Id = uint32_t(coder.decodeInt64(QStringLiteral("Id")));
    _sourceId = uint32_t(coder.decodeInt64(QStringLiteral("sourceId")));
    _sourceURL = coder.decodeUrl(QStringLiteral("sourceURL"));
    _sourceFormat = coder.decodeString(QStringLiteral("sourceFormat"));
    _format = coder.decodeString(QStringLiteral("format"));
    _name = coder.decodeString(QStringLiteral("name"));
    _language = coder.decodeString(QStringLiteral("language"));
    _enabled = coder.decodeBool(QStringLiteral("enabled"));
    _alternate_group = uint64_t(coder.decodeInt64(QStringLiteral("alternate_group")));
    _startOffset = coder.decodeInt64(QStringLiteral("startOffset"));
    // The edited flag and the marks are restored directly, without setters, so loading adds no
    // changes of its own.
    _isEdited = coder.decodeBool(QStringLiteral("isEdited"));
    _muxed = coder.decodeBool(QStringLiteral("muxed"));
    _needConversion = coder.decodeBool(QStringLiteral("needConversion"));
    _timescale = uint32_t(coder.decodeInt32(QStringLiteral("timescale")));
    _bitrate = uint32_t(coder.decodeInt32(QStringLiteral("bitrate")));
    _duration = uint64_t(coder.decodeInt64(QStringLiteral("duration")));
    // Archives before version 2 get a size of 0 without the key being asked for; description()
    // then shows 0 kbit/s.
    _size = version >= 2 ? uint64_t(coder.decodeInt64(QStringLiteral("dataLength"))) : 0;
    _updatedProperty = coder.decodeVariantMap(QStringLiteral("updatedProperty"));
}

// ---- Muxing -----------------------------------------------------------------------------

muxer_helper* KRTrack::muxerHelper()
{
    if (!_helper)
        _helper = std::make_unique<muxer_helper>();
    // The track keeps ownership, so this pointer is invalid after clearMuxerHelper().
    return _helper.get();
}

KRSampleRef KRTrack::copyNextSample()
{
    muxer_helper* helper = muxerHelper();
    // The lock keeps the importer alive for the length of this call.
    const std::shared_ptr<KRFileImporter> importer = helper->importer.lock();
    // An importer that is gone delivers nothing more.
    const bool importerDone = !importer || importer->done();

    // With a converter, samples come from its output and the queue is not touched here.
    // setInputDone() is repeated on each call after the importer's end, so a converter must accept
    // it more than once.
    if (helper->converter) {
        if (importerDone)
            helper->converter->setInputDone();
        if (helper->converter->encoderDone())
            helper->done = true;
        return helper->converter->copyEncodedSample();
    }

    // The importer's end is read before the queue: it sets it after its last
    // sample, so an empty queue seen afterwards means that nothing is left.
    // (Seen the other way round, a last sample stored between the two tests
    // would be left behind.)
    if (!helper->sampleQueue || helper->sampleQueue->isEmpty()) {
        if (importerDone)
            helper->done = true;
        // Null alone does not mean the end. While the importer is still reading, done stays false
        // and the caller has to ask again.
        return nullptr;
    }
    // Taking the last sample does not set done; the next call finds the queue empty and sets it.
    return helper->sampleQueue->deque();
}
