// Subtitle and closed-caption tracks. Both carry a visual size and position
// like video. A subtitle track is a timed-text (tx3g) or VobSub track with
// the tx3g display flags (vertical placement, some or all samples forced)
// and the forced-subtitle reference ("tref.forc"); a tx3g track already in a
// file can be exported as SRT, its style records becoming tags.
#pragma once

#include <vector>

#include "framework/text/KRStyle.h"
#include "framework/model/KRVideoTrack.h"

class KRSubtitleTrack : public KRVideoTrack {
public:
    static const QString ChangedForced;           // "forced"
    static const QString ChangedForcedSubtitles;  // "forcedSubtitles"

    // A new subtitle track: named "Subtitle Track", format "Tx3g".
    KRSubtitleTrack();
    // Read from an open MP4 file; a VobSub track keeps the media type
    // "Video Track" and reads nothing of tx3g.
    KRSubtitleTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);

    // The text box may be moved vertically (display flag 0x20000000).
    bool verticalPlacement() const { return _verticalPlacement; }
    void setVerticalPlacement(bool placement) { _verticalPlacement = placement; }
    // Display flags 0x40000000 and 0x80000000; the setters mark "forcedSubtitles".
    bool someSamplesAreForced() const { return _someSamplesAreForced; }
    void setSomeSamplesAreForced(bool forced);
    bool allSamplesAreForced() const { return _allSamplesAreForced; }
    void setAllSamplesAreForced(bool forced);
    // The track holding the forced-only subtitles of this one (not owned).
    std::shared_ptr<KRTrack> forcedTrack() const { return _forcedTrack.lock(); }
    void setForcedTrack(const std::shared_ptr<KRTrack>& track);
    uint32_t forcedTrackId() const { return _forcedTrackId; }

    QString defaultName() const override;
    // Fails with code 120 "Error: couldn't mux subtitle track" without a
    // handle or an id.
    bool writeToFile(MP4FileRef fileHandle, KRError* error) override;

    // Writes the track, read by its id from the file at sourceURL, as SRT
    // (UTF-8, no byte-order mark). NO without an error when that file cannot
    // be opened; a failed write answers NO with the system's error.
    bool exportToURL(const QUrl& url, KRError* error) const;

    static QString classArchiveName() { return QStringLiteral("KRSubtitleTrack"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override;
    void initWithCoder(KRKeyedUnarchiver& coder) override;

protected:
    std::shared_ptr<KRTrack> makeEmpty() const override;

private:
    bool _verticalPlacement = false;
    bool _someSamplesAreForced = false;
    bool _allSamplesAreForced = false;
    std::weak_ptr<KRTrack> _forcedTrack;
    uint32_t _forcedTrackId = 0;
};

// The SRT text of tx3g samples, exposed for tests: one cue per sample with
// text, numbered from 1, the start being the sum of the earlier durations.
struct KRTx3gCue {
    QByteArray sample;  // the whole sample
    uint64_t duration;  // in the time scale
};
QString srtTextFromTx3gSamples(const std::vector<KRTx3gCue>& samples, uint32_t timeScale,
                               rgba_color defaultColor);

class KRClosedCaptionTrack : public KRVideoTrack {
public:
    // A new caption track: named "Closed Caption Track", format "CEA-608".
    KRClosedCaptionTrack();
    KRClosedCaptionTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);

    QString defaultName() const override;
    bool writeToFile(MP4FileRef fileHandle, KRError* error) override;

    static QString classArchiveName() { return QStringLiteral("KRClosedCaptionTrack"); }
    QString archiveClassName() const override { return classArchiveName(); }

protected:
    std::shared_ptr<KRTrack> makeEmpty() const override;
};
