// The base of every track of a media file: the properties all kinds share,
// read from an open MP4 file, the record of what the user changed (only that
// is written back), archiving and copying, and the tie to the importer,
// converter and sample queue that feed the track while it is muxed.
#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <cstdint>
#include <memory>

#include "framework/convert/KRConverterProtocol.h"
#include "framework/base/KRError.h"
#include "framework/mux/KRFifo.h"
#include "framework/mux/KRSampleBuffer.h"
#include "mp4/mp4.h"

class KRFileImporter;
class KRKeyedArchiver;
class KRKeyedUnarchiver;

// What ties a track to the importer that feeds it while it is muxed. The
// importer is not owned (the file object's importer map or the import
// sheet keeps it), so a record never keeps an importer alive past its save.
struct muxer_helper {
    // The importer reading this track's source.
    std::weak_ptr<KRFileImporter> importer;
    // The importer's reading state of this track, set and cleared by it.
    std::shared_ptr<void> demuxState;
    // The converter of a track that needs conversion, made by the muxer's
    // setup; set before reading starts.
    std::shared_ptr<KRConverterProtocol> converter;
    // The track's sample queue, made by the importer when it starts reading.
    std::shared_ptr<KRFifo> sampleQueue;
    // No more samples will come; written and read on the muxer's thread only.
    bool done = false;
};

class KRTrack {
public:
    // A new track: enabled, named "Unknown Track", nothing changed.
    KRTrack();
    // A track read from an open MP4 file (see the kinds for their fields);
    // without a handle only the URL and the id are set. Reading marks the
    // track muxed and unchanged.
    KRTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle);
    virtual ~KRTrack();
    KRTrack(const KRTrack&) = delete;
    KRTrack& operator=(const KRTrack&) = delete;

    // The change marks of the base ("name", "language", "enabled",
    // "alternate_group", "start_offset"); the kinds add their own.
    static const QString ChangedName;
    static const QString ChangedLanguage;
    static const QString ChangedEnabled;
    static const QString ChangedAlternateGroup;
    static const QString ChangedStartOffset;

    // ---- Properties whose setters mark a change --------------------------
    const QString& name() const { return _name; }
    // An empty name becomes the kind's default name.
    void setName(const QString& name);
    const QString& language() const { return _language; }  // English name
    void setLanguage(const QString& language);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    uint64_t alternate_group() const { return _alternate_group; }
    void setAlternate_group(uint64_t group);
    int64_t startOffset() const { return _startOffset; }  // milliseconds
    void setStartOffset(int64_t offset);

    // ---- Plain properties --------------------------------------------------
    uint32_t Id() const { return _Id; }
    void setId(uint32_t id) { _Id = id; }
    uint32_t sourceId() const { return _sourceId; }
    void setSourceId(uint32_t id) { _sourceId = id; }
    const QUrl& sourceURL() const { return _sourceURL; }
    void setSourceURL(const QUrl& url) { _sourceURL = url; }
    const QString& format() const { return _format; }
    void setFormat(const QString& format) { _format = format; }
    const QString& sourceFormat() const { return _sourceFormat; }
    void setSourceFormat(const QString& format) { _sourceFormat = format; }
    const QString& mediaType() const { return _mediaType; }
    uint64_t duration() const { return _duration; }  // milliseconds
    void setDuration(uint64_t duration) { _duration = duration; }
    bool isEdited() const { return _isEdited; }
    void setIsEdited(bool edited) { _isEdited = edited; }
    bool muxed() const { return _muxed; }
    void setMuxed(bool muxed) { _muxed = muxed; }
    bool needConversion() const { return _needConversion; }
    void setNeedConversion(bool need) { _needConversion = need; }
    uint64_t dataLength() const { return _size; }  // bytes
    void setDataLength(uint64_t length) { _size = length; }
    uint32_t timescale() const { return _timescale; }
    uint32_t bitrate() const { return _bitrate; }  // bits per second
    // One entry per changed property, the value "True" (or "False" for a
    // profile or level set back to its original value: still present).
    const QVariantMap& updatedProperty() const { return _updatedProperty; }
    bool isChanged(const QString& key) const { return _updatedProperty.contains(key); }

    // ---- Operations the kinds override ---------------------------------------
    virtual QString defaultName() const;
    // One line on the format for the track tables.
    virtual QString formatSummary() const;
    // Writes the changed properties (all of them for a track not yet muxed)
    // into a file open for modification. Fails with code 120 without a handle
    // or with Id 0. The change marks stay.
    virtual bool writeToFile(MP4FileRef fileHandle, KRError* error);
    // "Track: %d, %@, %@, %llu kbit/s, %@".
    virtual QString description() const;
    // A new track of the same kind with the same fields, change marks and
    // importer (and nothing else of the muxer record); not edited, not muxed,
    // not marked for conversion.
    virtual std::shared_ptr<KRTrack> copy() const;

    // ---- Archive --------------------------------------------------------------
    static QString classArchiveName() { return QStringLiteral("KRTrack"); }
    virtual QString archiveClassName() const { return classArchiveName(); }
    virtual void encodeWithCoder(KRKeyedArchiver& coder) const;
    virtual void initWithCoder(KRKeyedUnarchiver& coder);

    // ---- Muxing -----------------------------------------------------------------
    // The duration as clock text ("H:MM:SS:hh").
    QString timeString() const;
    // The record, made empty on the first call.
    muxer_helper* muxerHelper();
    bool hasMuxerHelper() const { return bool(_helper); }
    // Drops the record (importer, queue, converter, reading state, done
    // flag), after a save, so that the track holds nothing of it.
    void clearMuxerHelper() { _helper.reset(); }
    // The next sample for the muxer, or null; called on the muxer's thread.
    KRSampleRef copyNextSample();

protected:
    // Sets a change mark and the edited flag.
    void markChanged(const QString& key, const QString& value = QStringLiteral("True"));
    void setMediaType(const QString& type) { _mediaType = type; }
    // Stores without a change mark, for the kinds' constructors.
    void storeName(const QString& name) { _name = name; }
    void storeLanguage(const QString& language) { _language = language; }
    void storeEnabled(bool enabled) { _enabled = enabled; }
    // The base's part of the name, language... writes, shared by the kinds
    // after their own handle and id checks.
    void writeBaseFields(MP4FileRef fileHandle);
    // A new, empty track of the same class (as its default constructor
    // makes it), for `copy`.
    virtual std::shared_ptr<KRTrack> makeEmpty() const;
    // Copies the base fields into a track made by makeEmpty().
    void copyBaseFieldsInto(KRTrack& other) const;

private:
    uint32_t _Id = 0;
    uint32_t _sourceId = 0;
    QUrl _sourceURL;
    QString _format;
    QString _sourceFormat;
    QString _mediaType;
    QString _name;
    QString _language;
    bool _enabled = false;
    uint64_t _alternate_group = 0;
    int64_t _startOffset = 0;
    bool _isEdited = false;
    bool _muxed = false;
    bool _needConversion = false;
    uint64_t _size = 0;
    uint32_t _timescale = 0;
    uint32_t _bitrate = 0;
    uint64_t _duration = 0;
    QVariantMap _updatedProperty;
    std::unique_ptr<muxer_helper> _helper;
};

using KRTrackRef = std::shared_ptr<KRTrack>;
