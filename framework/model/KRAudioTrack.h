// A sound track: its volume, channel count and channel layout, the mixdown
// used when it is converted to AAC, and the two references players use to
// pick audio: the fallback track ("tref.fall") and the followed subtitle
// track ("tref.folw").
#pragma once

#include "framework/model/KRTrack.h"

class KRAudioTrack : public KRTrack {
public:
    static const QString ChangedVolume;    // "volume"
    static const QString ChangedFallback;  // "fallback"
    static const QString ChangedFollows;   // "follows"
    // The mixdown key of Dolby Pro Logic II ("VNDolbyPlIIMixdown"): stereo
    // that keeps the surround channels matrixed in. A new track's mixdown,
    // and the AAC companion's.
    static const QString MixdownDolbyProLogicII;

    // A new sound track: named "Sound Track", language "Unknown", full
    // volume, the Dolby Pro Logic II mixdown.
    KRAudioTrack();
    KRAudioTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);

    float volume() const { return _volume; }
    void setVolume(float volume);
    uint32_t channels() const { return _channels; }
    void setChannels(uint32_t channels) { _channels = channels; }
    // The source's channel count before conversion.
    uint32_t sourceChannels() const { return _sourceChannels; }
    void setSourceChannels(uint32_t channels) { _sourceChannels = channels; }
    // Core Audio layout tag (layout << 16 | channels); 0 but for AC-3.
    uint32_t channelLayoutTag() const { return _channelLayoutTag; }
    void setChannelLayoutTag(uint32_t tag) { _channelLayoutTag = tag; }
    // "VNMonoMixdown", "VNStereoMixdown", "VNDolbyMixdown",
    // MixdownDolbyProLogicII, or a null string for none.
    const QString& mixdownType() const { return _mixdownType; }
    void setMixdownType(const QString& type) { _mixdownType = type; }

    // The references hold tracks of the same file without owning them.
    // Setting one clears the stored id (the writer takes the track's) and
    // marks the change.
    std::shared_ptr<KRTrack> fallbackTrack() const { return _fallbackTrack.lock(); }
    void setFallbackTrack(const std::shared_ptr<KRTrack>& track);
    uint32_t fallbackTrackId() const { return _fallbackTrackId; }
    std::shared_ptr<KRTrack> followsTrack() const { return _followsTrack.lock(); }
    void setFollowsTrack(const std::shared_ptr<KRTrack>& track);
    uint32_t followsTrackId() const { return _followsTrackId; }

    // The companion of an AC-3 track that stays as it is: a copy marked
    // for conversion to stereo AAC mixed down to Dolby Pro Logic II, made
    // this track's fallback, for the players that cannot play AC-3. The
    // caller adds it to the file before this track and decides whether
    // this one stays enabled.
    std::shared_ptr<KRAudioTrack> makeAACCompanion();

    QString defaultName() const override;
    // "AAC, 2 ch".
    QString formatSummary() const override;
    bool writeToFile(MP4FileRef fileHandle, KRError* error) override;
    QString description() const override;
    std::shared_ptr<KRTrack> copy() const override;

    // Besides its own keys the archive keeps the followed track's id and the
    // source's channel count, so a track read back writes the file's
    // reference unchanged and converts with the channels it had.
    static QString classArchiveName() { return QStringLiteral("KRAudioTrack"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override;
    void initWithCoder(KRKeyedUnarchiver& coder) override;

protected:
    std::shared_ptr<KRTrack> makeEmpty() const override;

private:
    // One of the two references: the track, or else the stored id.
    void writeReference(MP4FileRef fileHandle, const QString& mark, const std::weak_ptr<KRTrack>& track,
                        uint32_t& trackId, const char* box, const char* entry);

    float _volume = 1.0f;
    uint32_t _channels = 0;
    uint32_t _sourceChannels = 0;
    uint32_t _channelLayoutTag = 0;
    QString _mixdownType;
    std::weak_ptr<KRTrack> _fallbackTrack;
    uint32_t _fallbackTrackId = 0;
    std::weak_ptr<KRTrack> _followsTrack;
    uint32_t _followsTrackId = 0;
};
