/*
 * Loads a track's picture geometry, pixel aspect, clean aperture and H.264 profile and level from
 * an open MP4 file, keeps them in memory, and writes them back to a file or an archive. The
 * reading constructor fills the members directly, while the setters for spacing, profile and level
 * also record a change key that writeVideoFields checks before it touches the matching atoms.
 * Display size, offsets and clean aperture have no such key and are written whenever their values
 * are usable. Saving to a file runs the base fields first and then the video fields on the same
 * handle.
 */
#include "framework/model/KRVideoTrack.h"

#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/mux/KRMP4Utilities.h"

// These strings are the keys that the setters pass to markChanged and the writer looks up with
// isChanged, so both sides must use the same constant.
const QString KRVideoTrack::ChangedHSpacing = QStringLiteral("hSpacing");
const QString KRVideoTrack::ChangedVSpacing = QStringLiteral("vSpacing");
const QString KRVideoTrack::ChangedProfile = QStringLiteral("profile");
const QString KRVideoTrack::ChangedLevel = QStringLiteral("level");

namespace {

// The * matches whatever sample entry the track has, so one path serves every codec.
constexpr const char* kPasp = "mdia.minf.stbl.stsd.*.pasp";
constexpr const char* kClap = "mdia.minf.stbl.stsd.*.clap";
// Nine 32-bit values, 9 x 4 = 36 bytes. The translations x and y are the seventh and eighth, at
// bytes 24 and 28.
constexpr size_t kMatrixSize = 36;

// The eight clean-aperture fields, by name.
constexpr const char* kClapFields[8] = {
    "mdia.minf.stbl.stsd.*.clap.cleanApertureWidthN",  "mdia.minf.stbl.stsd.*.clap.cleanApertureWidthD",
    "mdia.minf.stbl.stsd.*.clap.cleanApertureHeightN", "mdia.minf.stbl.stsd.*.clap.cleanApertureHeightD",
    "mdia.minf.stbl.stsd.*.clap.horizOffN",            "mdia.minf.stbl.stsd.*.clap.horizOffD",
    "mdia.minf.stbl.stsd.*.clap.vertOffN",             "mdia.minf.stbl.stsd.*.clap.vertOffD",
};

// Turns a failed lookup into 0, so a caller cannot tell a missing property from one stored as 0.
uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    return MP4GetTrackIntegerProperty(file, id, path, &value) ? value : 0;
}

uint16_t bigEndian16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

// Stores the most significant byte first whatever the host's byte order: 0x01400000 becomes 01 40
// 00 00.
void putBigEndian32(uint8_t* p, uint32_t value)
{
    p[0] = uint8_t(value >> 24);
    p[1] = uint8_t(value >> 16);
    p[2] = uint8_t(value >> 8);
    p[3] = uint8_t(value);
}

}  // namespace

KRVideoTrack::KRVideoTrack()
{
    // During construction this virtual call resolves to this class's defaultName, even when the
    // object being built is of a derived class.
    storeName(defaultName());
    storeLanguage(QStringLiteral("Unknown"));
    setMediaType(KRTrackTypeVideo);
}

KRVideoTrack::KRVideoTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : KRVideoTrack(sourceURL, trackId, fileHandle, true)
{
}

KRVideoTrack::KRVideoTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle, bool readCodedSize)
    : KRTrack(sourceURL, trackId, fileHandle)
{
    const MP4TrackId id = Id();
    // Without this read the coded width and height stay 0; the display size from the track header
    // is loaded in either case.
    if (readCodedSize) {
        _height = MP4GetTrackVideoHeight(fileHandle, id);
        _width = MP4GetTrackVideoWidth(fileHandle, id);
    }
    setMediaType(KRTrackTypeVideo);
    readHeaderGeometry(fileHandle);

    // The spacing is assigned directly rather than through its setters, so loading records no
    // spacing change and an untouched track does not gain a pasp atom when it is saved.
    if (MP4HaveTrackAtom(fileHandle, id, kPasp)) {
        _hSpacing = trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.*.pasp.hSpacing");
        _vSpacing = trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.*.pasp.vSpacing");
    } else {
        _hSpacing = 1;
        _vSpacing = 1;
    }

    if (MP4HaveTrackAtom(fileHandle, id, kClap)) {
        // The order must match kClapFields, because index i pairs a member with its path.
        // writeVideoFields lists the values in the same order.
        uint64_t* fields[8] = {&cleanApertureWidthN,  &cleanApertureWidthD, &cleanApertureHeightN,
                               &cleanApertureHeightD, &horizOffN,           &horizOffD,
                               &vertOffN,             &vertOffD};
        for (int i = 0; i < 8; i++)
            *fields[i] = trackInteger(fileHandle, id, kClapFields[i]);
    }

    if (format() == KRFormatNameH264) {
        uint8_t profile = 0, level = 0;
        // The values go through locals, so a failed call leaves the original profile and level at
        // 0.
        if (MP4GetTrackH264ProfileLevel(fileHandle, id, &profile, &level)) {
            _origProfile = profile;
            _origLevel = level;
        }
        // The new values start equal to the original ones, so setting the file's own profile again
        // is marked "False".
        _newProfile = _origProfile;
        _newLevel = _origLevel;
    }
}

// Each property is read on its own: one that cannot be read leaves its member as it was, and the
// others are still taken.
void KRVideoTrack::readHeaderGeometry(MP4FileRef fileHandle)
{
    const MP4TrackId id = Id();
    float value = 0;
    if (MP4GetTrackFloatProperty(fileHandle, id, "tkhd.width", &value))
        _trackWidth = value;
    if (MP4GetTrackFloatProperty(fileHandle, id, "tkhd.height", &value))
        _trackHeight = value;
    // The library allocates this buffer, and the release at the end runs whether or not the matrix
    // was usable. Starting from null keeps the pointer defined when the lookup fails.
    uint8_t* matrix = nullptr;
    uint32_t size = 0;
    if (MP4GetTrackBytesProperty(fileHandle, id, "tkhd.matrix", &matrix, &size) && matrix &&
        size >= kMatrixSize) {
        // The integer halves of the 16.16 translations x and y.
        _offsetX = bigEndian16(matrix + 24);
        // Only the first two of the four bytes are read, which drops the fraction: 00 F0 80 00, or
        // 240.5, gives 240.
        _offsetY = bigEndian16(matrix + 28);
    }
    MP4ReleaseMemory(matrix);
}

void KRVideoTrack::setHSpacing(uint64_t spacing)
{
    _hSpacing = spacing;
    markChanged(ChangedHSpacing);
}

void KRVideoTrack::setVSpacing(uint64_t spacing)
{
    _vSpacing = spacing;
    markChanged(ChangedVSpacing);
}

void KRVideoTrack::setNewProfile(uint8_t profile)
{
    _newProfile = profile;
    // writeVideoFields copies the new profile into _origProfile once it has written it, so a later
    // call compares with the value last written.
    markChanged(ChangedProfile, profile == _origProfile ? QStringLiteral("False") : QStringLiteral("True"));
}

void KRVideoTrack::setNewLevel(uint8_t level)
{
    _newLevel = level;
    markChanged(ChangedLevel, level == _origLevel ? QStringLiteral("False") : QStringLiteral("True"));
}

QString KRVideoTrack::defaultName() const
{
    return KRTrackTypeVideo;
}

// A display width or height of 0 ends the method before anything is written, which also holds back
// changes to spacing, clean aperture, profile and level.
void KRVideoTrack::writeVideoFields(MP4FileRef fileHandle)
{
    const MP4TrackId id = Id();
    if (_trackWidth == 0 || _trackHeight == 0)
        return;
    MP4SetTrackFloatProperty(fileHandle, id, "tkhd.width", _trackWidth);
    MP4SetTrackFloatProperty(fileHandle, id, "tkhd.height", _trackHeight);

    uint8_t* matrix = nullptr;
    uint32_t size = 0;
    // Reading accepts a longer matrix, but writing needs exactly 36 bytes, the size of the copy
    // below.
    if (MP4GetTrackBytesProperty(fileHandle, id, "tkhd.matrix", &matrix, &size) && matrix &&
        size == kMatrixSize) {
        uint8_t copy[kMatrixSize];
        // Only the two translations are replaced in the copy, so the scale and rotation values go
        // back as they were.
        std::copy(matrix, matrix + kMatrixSize, copy);
        // Whole pixels become 16.16 fixed point: 240 << 16 is 0x00F00000. The shift keeps the low
        // 16 bits of the offset, and the fraction is written as 0.
        putBigEndian32(copy + 24, _offsetX << 16);
        putBigEndian32(copy + 28, _offsetY << 16);
        MP4SetTrackBytesProperty(fileHandle, id, "tkhd.matrix", copy, uint32_t(kMatrixSize));
    }
    MP4ReleaseMemory(matrix);

    // The two spacings mean something only as a ratio, so a change to one writes both, and a 0 in
    // either leaves the file's pixel aspect alone.
    if ((isChanged(ChangedHSpacing) || isChanged(ChangedVSpacing)) && _hSpacing && _vSpacing) {
        if (MP4HaveTrackAtom(fileHandle, id, kPasp)) {
            MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.*.pasp.hSpacing", _hSpacing);
            MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.*.pasp.vSpacing", _vSpacing);
        } else {
            MP4AddPixelAspectRatio(fileHandle, id, uint32_t(_hSpacing), uint32_t(_vSpacing));
        }
    }

    // Both size numerators must be non-zero. A track without a clean aperture leaves a clap atom
    // that is already in the file untouched.
    if (cleanApertureWidthN && cleanApertureHeightN) {
        const uint64_t fields[8] = {cleanApertureWidthN,  cleanApertureWidthD, cleanApertureHeightN,
                                    cleanApertureHeightD, horizOffN,           horizOffD,
                                    vertOffN,             vertOffD};
        if (MP4HaveTrackAtom(fileHandle, id, kClap)) {
            for (int i = 0; i < 8; i++)
                MP4SetTrackIntegerProperty(fileHandle, id, kClapFields[i], fields[i]);
        } else {
            MP4AddCleanAperture(fileHandle, id, uint32_t(fields[0]), uint32_t(fields[1]), uint32_t(fields[2]),
                                uint32_t(fields[3]), uint32_t(fields[4]), uint32_t(fields[5]),
                                uint32_t(fields[6]), uint32_t(fields[7]));
        }
    }

    // Only the indication bytes of the avcC box change here; the parameter sets stored beside them
    // are not rewritten.
    if (format() == KRFormatNameH264) {
        if (isChanged(ChangedProfile)) {
            MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.*[0].avcC.AVCProfileIndication",
                                       _newProfile);
            _origProfile = _newProfile;
        }
        if (isChanged(ChangedLevel)) {
            MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.*[0].avcC.AVCLevelIndication",
                                       _newLevel);
            _origLevel = _newLevel;
        }
    }
}

bool KRVideoTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    // Without a handle or an id the base writer fails with its error.
    if (!fileHandle || Id() == 0)
        return KRTrack::writeToFile(fileHandle, error);
    writeBaseFields(fileHandle);
    writeVideoFields(fileHandle);
    return true;
}

QString KRVideoTrack::description() const
{
    return KRTrack::description() + QStringLiteral(", %1 x %2").arg(qint64(_width)).arg(qint64(_height));
}

std::shared_ptr<KRTrack> KRVideoTrack::makeEmpty() const
{
    return std::make_shared<KRVideoTrack>();
}

void KRVideoTrack::encodeWithCoder(KRKeyedArchiver& coder) const
{
    KRTrack::encodeWithCoder(coder);
    coder.encodeInt32(QStringLiteral("KRVideoTrackVersion"), 1);
    // The unsigned 64-bit values travel as qint64, and initWithCoder casts them back to the same
    // bits.
    coder.encodeInt64(QStringLiteral("width"), qint64(_width));
    coder.encodeInt64(QStringLiteral("height"), qint64(_height));
    coder.encodeFloat(QStringLiteral("trackWidth"), _trackWidth);
    coder.encodeFloat(QStringLiteral("trackHeight"), _trackHeight);
    coder.encodeInt64(QStringLiteral("hSpacing"), qint64(_hSpacing));
    coder.encodeInt64(QStringLiteral("vSpacing"), qint64(_vSpacing));
    coder.encodeInt32(QStringLiteral("offsetX"), qint32(_offsetX));
    coder.encodeInt32(QStringLiteral("offsetY"), qint32(_offsetY));
    coder.encodeInt32(QStringLiteral("origProfile"), _origProfile);
    coder.encodeInt32(QStringLiteral("origLevel"), _origLevel);
    coder.encodeInt32(QStringLiteral("newProfile"), _newProfile);
    coder.encodeInt32(QStringLiteral("newLevel"), _newLevel);
}

void KRVideoTrack::initWithCoder(KRKeyedUnarchiver& coder)
{
    KRTrack::initWithCoder(coder);
    _width = uint64_t(coder.decodeInt64(QStringLiteral("width")));
    _height = uint64_t(coder.decodeInt64(QStringLiteral("height")));
    _trackWidth = coder.decodeFloat(QStringLiteral("trackWidth"));
    _trackHeight = coder.decodeFloat(QStringLiteral("trackHeight"));
    // Spacing, profile and level are restored without their setters, so this part of the decoding
    // records no change keys.
    _hSpacing = uint64_t(coder.decodeInt64(QStringLiteral("hSpacing")));
    _vSpacing = uint64_t(coder.decodeInt64(QStringLiteral("vSpacing")));
    _offsetX = uint32_t(coder.decodeInt32(QStringLiteral("offsetX")));
    _offsetY = uint32_t(coder.decodeInt32(QStringLiteral("offsetY")));
    // The cast keeps the low 8 bits, which undoes the widening to 32 bits in encodeWithCoder.
    _origProfile = uint8_t(coder.decodeInt32(QStringLiteral("origProfile")));
    _origLevel = uint8_t(coder.decodeInt32(QStringLiteral("origLevel")));
    _newProfile = uint8_t(coder.decodeInt32(QStringLiteral("newProfile")));
    _newLevel = uint8_t(coder.decodeInt32(QStringLiteral("newLevel")));
}
