// The muxer: moves the samples of new tracks from their importers into an
// MP4 file open for modification. Its setup creates one MP4 track per new
// track (with the codec configuration the importer gives, and a converter
// for a track that must be converted); its loop starts the importers and
// writes what each track hands over until every track is done or the
// muxer is cancelled, then lets the importers finish the written tracks.
//
// A track setup cannot give an MP4 track (its configuration record is too
// short, or its format has no MP4 form) is left out of the loop: it keeps
// Id 0 and is never read; skipReason tells why. A track the setup refuses (no time scale, a
// damaged configuration, a creation the library turns down) or whose
// converter cannot be made fails the setup with the reason; the tracks made
// before and after stay, for the caller to remove.
#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/convert/KRConverterProtocol.h"
#include "framework/mux/KRMuxer.h"

class KRFileImporter;
class KRTrack;

class KRMP4Muxer : public KRMuxer {
public:
    // Makes the converter of a track that must be converted (audio to AAC,
    // bitmap subtitles to text), or answers null with the error filled.
    using ConverterMaker = std::function<std::shared_ptr<KRConverterProtocol>(KRTrack& track, KRError* error)>;

    explicit KRMP4Muxer(KRMuxerDelegate* delegate = nullptr);
    ~KRMP4Muxer() override;

    // Makes this muxer the one the framework's KRMuxer::initWithDelegate
    // gives. Safe to call more than once.
    static void install();
    // The converters are registered by the code that builds them; without
    // one, a track that needs conversion fails the setup with that reason.
    static void setConverterMaker(ConverterMaker maker);

    void addTrack(const std::shared_ptr<KRTrack>& track) override;
    bool setup(MP4FileRef fileHandle, KRError* error) override;
    void work() override;
    void cancel() override;
    bool isCancelled() const override;
    bool failureReason(KRError* error) const override;
    QStringList warnings() const override { return _warnings; }
    std::vector<EncoderDelay> encoderDelays() const override { return _encoderDelays; }
    QString skipReason(const KRTrack& track) const override;

    // The tracks the loop reads: those setup gave an MP4 track.
    const std::vector<std::shared_ptr<KRTrack>>& activeTracks() const { return _activeTracks; }

private:
    MP4TrackId createTrack(KRTrack& track, KRFileImporter& importer, const QByteArray& cookie, uint32_t timescale,
                           bool* skipped, QString* reason);
    MP4TrackId createH264Track(KRTrack& track, KRFileImporter& importer, const QByteArray& cookie,
                               uint32_t timescale, QString* reason);
    MP4TrackId createTx3gTrack(KRTrack& track, uint32_t timescale);
    MP4TrackId createClosedCaptionTrack(KRTrack& track, KRFileImporter& importer, uint32_t timescale);
    // Width and height of the first video track of this save, else of the
    // file's first video track, else 640 x 480.
    void textFrameSize(uint16_t* width, uint16_t* height) const;
    const KRTrack* firstWorkingVideoTrack() const;

    MP4FileRef _fileHandle = nullptr;
    KRMuxerDelegate* _delegate;
    std::vector<std::shared_ptr<KRTrack>> _workingTracks;
    std::vector<std::shared_ptr<KRTrack>> _activeTracks;
    std::atomic<int32_t> _cancelled{0};
    // The first track error the loop saw (a converter or an importer that
    // could not go on); written and read on the saving thread.
    bool _trackFailed = false;
    KRError _trackFailure;
    // Gathered from the importers and converters once the loop has ended.
    QStringList _warnings;
    std::vector<EncoderDelay> _encoderDelays;
    // The first sample the file did not take, and the system's reason
    // (0 when it was not the system's); saving thread only.
    bool _writeFailed = false;
    int _writeErrorCode = 0;
    // The tracks setup left out, with the reason.
    std::vector<std::pair<const KRTrack*, QString>> _skipped;
};
