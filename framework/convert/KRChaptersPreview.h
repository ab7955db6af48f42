// Chapter preview pictures: after a save that asks for them, a disabled
// Photo-JPEG track with one still picture per chapter, taken from the
// written movie 1.8 seconds after the chapter's start, is added and wired
// into the main video track's chapter references after the chapter track,
// so that players show the pictures in their chapter menus.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

class KRFile;

// Frames of a movie's main video track at given times, decoded with
// libavformat and libavcodec: the frame shown at exactly that time (no
// tolerance), with the clean aperture cut out and brought to its display
// width by the pixel aspect.
class KRFrameGrabber {
public:
    // `decoderThreads` is the number of threads libavcodec decodes with; 0
    // lets it take as many as the machine has cores.
    explicit KRFrameGrabber(const QString& path, int decoderThreads = 0);
    // Another decoder of the same movie, for another thread: it decodes the
    // stream that `probed` chose, set up as `probed` found it (the file's
    // header, or what reading into the streams taught when the header left
    // the codec or the size unknown, which costs the decoding of frames and
    // is not done again). `probed` is only read.
    KRFrameGrabber(const QString& path, const KRFrameGrabber& probed, int decoderThreads);
    ~KRFrameGrabber();
    KRFrameGrabber(const KRFrameGrabber&) = delete;
    KRFrameGrabber& operator=(const KRFrameGrabber&) = delete;

    bool isOpen() const { return _format != nullptr && _decoder != nullptr; }
    // The picture at the time in milliseconds; a null image when the movie
    // has no frame there (past its end, or undecodable).
    QImage imageAt(uint64_t milliseconds);
    // What the picture at the time costs: the frames from the key frame
    // before it up to it, as the file's index counts them (0 when it has no
    // index). Nothing is read or decoded.
    int framesBefore(uint64_t milliseconds);

    // The clean aperture to cut from each frame, in pixels of the coded
    // frame (width, height, horizontal and vertical offset from the centre),
    // and the pixel aspect; both as the MP4 file gives them.
    void setCleanAperture(double width, double height, double horizontalOffset, double verticalOffset);
    void setPixelAspect(uint32_t horizontal, uint32_t vertical);
    // Pictures wider than this come scaled down to it (0: any width).
    void setMaximumWidth(int width) { _maximumWidth = width; }

private:
    bool openFile(const QString& path);
    void openDecoder(int decoderThreads);
    QImage picture(const struct AVFrame& frame);
    // To the key frame at or before the time (in the stream's time base),
    // with the decoder emptied.
    bool seekBefore(int64_t target);

    struct AVFormatContext* _format = nullptr;
    struct AVCodecContext* _decoder = nullptr;
    struct SwsContext* _scaler = nullptr;
    // The chosen stream's parameters and time base, as found on opening.
    struct AVCodecParameters* _probed = nullptr;
    int _probedTimeBase[2] = {0, 1};
    int _stream = -1;
    double _clapWidth = 0, _clapHeight = 0, _clapX = 0, _clapY = 0;
    uint32_t _hSpacing = 0, _vSpacing = 0;
    int _maximumWidth = 0;
};

// The pictures for the chapters at the times (milliseconds), one slot per
// time in the same order: the frame 1800 ms after each, or a null image;
// at most `maximumWidth` wide. Several pictures are decoded at once, each
// decoder on a thread of its own ("Preview Decoder"), the calling thread
// among them; meanwhile one more ("Preview Sync") syncs the file, whose
// media data a save has just written.
std::vector<QImage> generatePreviewImages(const QString& path, const std::vector<uint64_t>& chapterTimes,
                                          uint32_t mainTrackId, int maximumWidth);

// Adds the preview track to the file object's written file, or only re-wires
// the references when it has one; true only when a new track was written.
bool createChaptersPreview(KRFile& file);
