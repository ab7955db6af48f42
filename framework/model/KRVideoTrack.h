// A visual track: the coded picture size, the display size and position of
// the track header, the pixel aspect ("pasp"), the clean aperture ("clap")
// and, for H.264, the profile and level of the "avcC" box. The subtitle and
// closed-caption tracks build on it for their size and position.
#pragma once

#include "framework/model/KRTrack.h"

class KRVideoTrack : public KRTrack {
public:
    static const QString ChangedHSpacing;  // "hSpacing"
    static const QString ChangedVSpacing;  // "vSpacing"
    static const QString ChangedProfile;   // "profile"
    static const QString ChangedLevel;     // "level"

    // A new video track: named "Video Track", language "Unknown", every
    // video field 0.
    KRVideoTrack();
    // Read from an open MP4 file (a track without "pasp" reads as 1:1).
    KRVideoTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);

    uint64_t width() const { return _width; }
    void setWidth(uint64_t width) { _width = width; }
    uint64_t height() const { return _height; }
    void setHeight(uint64_t height) { _height = height; }
    float trackWidth() const { return _trackWidth; }
    void setTrackWidth(float width) { _trackWidth = width; }
    float trackHeight() const { return _trackHeight; }
    void setTrackHeight(float height) { _trackHeight = height; }
    uint64_t hSpacing() const { return _hSpacing; }
    void setHSpacing(uint64_t spacing);
    uint64_t vSpacing() const { return _vSpacing; }
    void setVSpacing(uint64_t spacing);

    // The clean aperture as fractions; all 0 means none. Not archived.
    uint64_t cleanApertureWidthN = 0, cleanApertureWidthD = 0;
    uint64_t cleanApertureHeightN = 0, cleanApertureHeightD = 0;
    uint64_t horizOffN = 0, horizOffD = 0;
    uint64_t vertOffN = 0, vertOffD = 0;

    // Whole pixels of the track matrix's translation.
    uint32_t offsetX() const { return _offsetX; }
    void setOffsetX(uint32_t offset) { _offsetX = offset; }
    uint32_t offsetY() const { return _offsetY; }
    void setOffsetY(uint32_t offset) { _offsetY = offset; }

    uint8_t origProfile() const { return _origProfile; }
    void setOrigProfile(uint8_t profile) { _origProfile = profile; }
    uint8_t origLevel() const { return _origLevel; }
    void setOrigLevel(uint8_t level) { _origLevel = level; }
    uint8_t newProfile() const { return _newProfile; }
    // Marks "profile": "False" when equal to the original, else "True"; the
    // writer rewrites the byte in both cases.
    void setNewProfile(uint8_t profile);
    uint8_t newLevel() const { return _newLevel; }
    void setNewLevel(uint8_t level);

    QString defaultName() const override;
    // The base fields, then (with a display size) the header size, matrix,
    // pixel aspect, clean aperture and H.264 profile and level.
    bool writeToFile(MP4FileRef fileHandle, KRError* error) override;
    QString description() const override;

    static QString classArchiveName() { return QStringLiteral("KRVideoTrack"); }
    QString archiveClassName() const override { return classArchiveName(); }
    void encodeWithCoder(KRKeyedArchiver& coder) const override;
    void initWithCoder(KRKeyedUnarchiver& coder) override;

protected:
    // Subtitle and caption tracks read no coded size here.
    KRVideoTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle, bool readCodedSize);
    std::shared_ptr<KRTrack> makeEmpty() const override;
    // The video part of the writer, after the base fields.
    void writeVideoFields(MP4FileRef fileHandle);
    // The display size and matrix translation read from the track header.
    void readHeaderGeometry(MP4FileRef fileHandle);

private:
    uint64_t _width = 0;
    uint64_t _height = 0;
    float _trackWidth = 0;
    float _trackHeight = 0;
    uint64_t _hSpacing = 0;
    uint64_t _vSpacing = 0;
    uint32_t _offsetX = 0;
    uint32_t _offsetY = 0;
    uint8_t _origProfile = 0;
    uint8_t _origLevel = 0;
    uint8_t _newProfile = 0;
    uint8_t _newLevel = 0;
};
