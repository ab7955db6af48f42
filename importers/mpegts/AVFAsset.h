// An MPEG transport stream as the transport-stream importer reads it,
// over libavformat's MPEG-TS demuxer: the asset's tracks with their format
// descriptions (media subtype, sizes, sample rate and channels, the first
// frame's bytes and the parameter sets that the codec records come from),
// time ranges and languages; and a reader that delivers the samples of the
// chosen tracks in one interleaved pass over the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

struct AVFormatContext;
struct AVPacket;

enum class AVFMediaType { Video, Audio, Subtitle, Other };

// A track's time range on the asset's timeline, in its own time scale.
struct AVFTimeRange {
    int64_t start = 0;
    int64_t duration = 0;
    uint32_t timeScale = 0;
};

struct AVFAssetTrack {
    uint32_t trackID = 0;  // the stream's PID
    AVFMediaType mediaType = AVFMediaType::Other;
    uint32_t mediaSubType = 0;  // a four-character code, 0 when there is none
    uint32_t naturalTimeScale = 0;
    QString languageCode;  // ISO 639-2, or empty

    // Video.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelAspectH = 0;  // 0 when the stream gives none
    uint32_t pixelAspectV = 0;
    // Audio.
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t framesPerPacket = 0;  // samples per frame, 0 when unknown

    // The first presentation time and the duration, in the stream's own
    // units (1/90000 s), and its first decoding time.
    int64_t firstPresentationTime = 0;
    int64_t firstDecodeTime = 0;
    int64_t duration = 0;
    bool timesKnown = false;

    uint64_t totalSampleDataLength = 0;  // an estimate from the bit rate
    QByteArray extradata;                // the stream's own codec data
    QByteArray firstFrame;               // the first packet's bytes
    std::vector<QByteArray> sequenceParameterSets;  // H.264, from the NAL header on
    std::vector<QByteArray> pictureParameterSets;
};

class AVFAsset {
public:
    // Reads the stream's tracks and the first frames of each; an asset with
    // no tracks when the file cannot be read as a transport stream.
    static std::unique_ptr<AVFAsset> assetWithPath(const QString& path);

    const std::vector<AVFAssetTrack>& tracks() const { return _tracks; }
    const AVFAssetTrack* trackWithTrackID(uint32_t trackID) const;
    // The earliest first presentation time of all tracks, in 1/90000 s.
    int64_t startTime() const { return _startTime; }
    const QString& path() const { return _path; }
    uint64_t fileSize() const { return _fileSize; }

private:
    QString _path;
    uint64_t _fileSize = 0;
    int64_t _startTime = 0;
    std::vector<AVFAssetTrack> _tracks;
};

// One packet of a chosen track as the file holds it.
struct AVFPacket {
    uint32_t trackID = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t pts = 0;  // 1/90000 s, as stored (33 bits, wrapping)
    int64_t dts = 0;
    bool hasPts = false;
    bool hasDts = false;
    int64_t duration = 0;  // 0 when not known
    bool key = false;
};

// Reads the packets of the chosen tracks in file order, one at a time.
// Each packet is one whole PES packet: libavformat hands out a PES packet
// without a length (a video picture of any size) in pieces of at most
// 200 KiB when no parser joins them, and the reader joins those pieces
// again, so that a picture is never cut into several samples. A packet is
// handed on when the next PES packet of its stream begins, so the packets
// of different streams may come a little out of file order.
class AVFAssetReader {
public:
    ~AVFAssetReader();
    // Null when the file cannot be opened again.
    static std::unique_ptr<AVFAssetReader> readerWithPath(const QString& path, const std::set<uint32_t>& trackIDs);

    // The next packet (valid until the next call); false at the end.
    bool nextPacket(AVFPacket* packet);
    // Bytes of the file read so far.
    uint64_t position() const;

private:
    AVFAssetReader() = default;
    // Maps the streams the demuxer found since the last call.
    void mapNewStreams();
    // Hands on the packet held for a stream; at the end of the file, the
    // held packet that began first (false when none is left).
    bool deliver(size_t stream, AVFPacket* packet);
    bool deliverEarliest(AVFPacket* packet);

    // The PES packet of a stream that may still go on: its first piece,
    // and the pieces after it joined, once there are any.
    struct Held {
        AVPacket* packet = nullptr;
        std::vector<uint8_t> joined;
    };

    AVFormatContext* _context = nullptr;
    std::set<uint32_t> _wanted;
    AVPacket* _packet = nullptr;  // the one being read
    AVPacket* _out = nullptr;     // the one handed out last, with its bytes
    std::vector<uint8_t> _outJoined;
    std::vector<uint32_t> _trackIDByStream;  // 0 for a stream not read
    std::vector<Held> _held;                 // per stream
    bool _atEnd = false;
};
