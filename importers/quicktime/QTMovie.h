// A QuickTime movie as the QuickTime importer reads it: its tracks with
// their media, first sample description (and the extension boxes behind
// it), clean-aperture size, language and name; the chapter track that
// "tref.chap" names and its chapters; the movie's user data; and the open
// MP4 library handle through which samples and edits are read.
//
// The library reads a movie's sample tables, samples and edit lists; the
// parts of a movie it does not model (QuickTime sound descriptions of every
// version with their "wave" and "chan" boxes, "tapt", the user-data text
// records) come from the movie box itself, which this layer reads once,
// bounded by the file, when the movie is opened.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "mp4/mp4.h"

// A four-character code from its text ("avc1").
constexpr uint32_t qtFourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// The first sample description of a track's media.
struct QTSampleDescription {
    uint32_t dataFormat = 0;  // the entry's type
    QByteArray entry;         // the whole entry, header included

    // Image descriptions.
    uint16_t width = 0;
    uint16_t height = 0;

    // Sound descriptions.
    uint16_t soundVersion = 0;
    uint16_t channels = 0;
    uint16_t sampleSize = 0;  // bits per sample
    double sampleRate = 0;
    uint32_t samplesPerPacket = 0;  // version 1 and 2
    uint32_t bytesPerPacket = 0;    // version 1
    uint32_t bytesPerFrame = 0;     // version 1 and 2
    uint32_t formatSpecificFlags = 0;  // version 2

    // The boxes after the description's fields, by type, each its payload
    // (the bytes after the box header). The first of a type wins.
    std::map<uint32_t, QByteArray> extensions;

    std::optional<QByteArray> extension(uint32_t type) const;
};

// A channel layout ("chan"): its tag, bitmap and number of channel
// descriptions.
struct QTChannelLayout {
    uint32_t tag = 0;
    uint32_t bitmap = 0;
    uint32_t descriptions = 0;
};

struct QTTrack {
    MP4TrackId trackId = 0;
    uint32_t mediaType = 0;  // the media handler type ("vide", "soun", ...)
    uint32_t timeScale = 0;  // media
    uint64_t mediaDuration = 0;
    // The samples the tables give, no more than the file can hold.
    uint32_t sampleCount = 0;
    uint32_t constantSampleSize = 0;  // of every sample, when the table gives one
    uint16_t language = 0;   // the media header's code
    QByteArray name;         // "udta.name", bytes as stored
    bool enabled = false;
    double trackWidth = 0;   // track header, pixels
    double trackHeight = 0;
    // "tapt.clef", when the track has it.
    std::optional<std::pair<double, double>> cleanApertureDimensions;
    std::vector<MP4TrackId> chapterReferences;  // "tref.chap"
    std::optional<QTSampleDescription> description;

    // The clean-aperture size: "tapt.clef", else the track header's size.
    std::pair<double, double> cleanDimensions() const;
};

struct QTChapter {
    QString title;
    uint64_t startValue = 0;  // media time of the chapter track
    uint32_t timeScale = 0;
};

// One text record of a movie user-data item ("\xA9nam" and the like).
struct QTUserDataItem {
    uint32_t type = 0;
    QString text;
};

class QTMovie {
public:
    ~QTMovie();
    QTMovie(const QTMovie&) = delete;
    QTMovie& operator=(const QTMovie&) = delete;

    // Opens the movie for reading; null with the reason filled when it is
    // not a movie that can be read.
    static std::unique_ptr<QTMovie> open(const QString& path, QString* reason);

    const std::vector<QTTrack>& tracks() const { return _tracks; }
    // The first track with that id, or null.
    const QTTrack* trackWithTrackID(MP4TrackId trackId) const;
    uint32_t movieTimeScale() const { return _movieTimeScale; }
    uint64_t fileSize() const { return _fileSize; }

    // The track that a "tref.chap" of another track names (the last one
    // found wins), 0 for none.
    MP4TrackId chapterTrackId() const { return _chapterTrackId; }
    // The chapter track's samples as chapters, in sample order.
    std::vector<QTChapter> chapters() const;

    const std::vector<QTUserDataItem>& userData() const { return _userData; }

    // The library's handle of the movie: samples, edits and tags.
    MP4FileRef handle() const { return _handle; }

private:
    QTMovie() = default;
    bool readMovieBox(const QByteArray& moov, QString* reason);

    MP4FileRef _handle = nullptr;
    uint64_t _fileSize = 0;
    uint32_t _movieTimeScale = 0;
    MP4TrackId _chapterTrackId = 0;
    std::vector<QTTrack> _tracks;
    std::vector<QTUserDataItem> _userData;
};

// The layout tag a bare channel count implies: mono, stereo, or that many
// discrete channels in order; 0 for no channels.
uint32_t qtLayoutTagForChannels(uint32_t channels);

// The layout of a sound description: its "chan" box when it has one; else
// the layout its channel count implies (qtLayoutTagForChannels); nothing
// for a description without channels.
std::optional<QTChannelLayout> qtChannelLayout(const QTSampleDescription& description);

// The bitmap of the speakers a layout tag places (left 1, right 2, centre 4,
// LFE 8, left and right surround 16 and 32, ...); false for a tag the table
// does not hold.
bool qtChannelBitmapForLayoutTag(uint32_t tag, uint32_t* bitmap);

// The magic cookie of a sound description: the payload of its "wave" box
// when it has one, else that of its codec's own box ("esds", "alac").
QByteArray qtMagicCookie(const QTSampleDescription& description);

// The box payloads of a run of boxes (as a sample description's
// extensions), the first of a type kept; parsing stops at the first box that
// does not fit.
std::map<uint32_t, QByteArray> qtReadBoxes(const QByteArray& bytes, qsizetype from);

// Reads a sample description entry (its header included); false for one
// too short for its kind.
bool qtReadSampleDescription(uint32_t mediaType, const QByteArray& entry, QTSampleDescription* description);
