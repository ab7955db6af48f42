// What the raw AC-3 and ADTS AAC importers are alike: a file of one codec's
// frames back to back and one sound track. The time scale and the codec's
// configuration record come from the first frame; the demux thread cuts the
// stream into frames, one sample (of the track's fixed duration) each. A
// format brings its frame parser (the first frame and the demux loop), its
// channel mapping and its own messages.
#pragma once

#include "importers/KRFileImporterBase.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

class KRAudioTrack;

class KRRawAudioImporter : public KRFileImporterBase {
public:
    // `format`: the track's format name; `threadName`: the demux thread's.
    KRRawAudioImporter(KRImporterKey key, const QUrl& url, QString format, QString threadName);
    ~KRRawAudioImporter() override;

    // The sample rate of the first frame.
    uint32_t timescaleForTrack(const KRTrack& track) override;
    // The codec's configuration record from the first frame, or empty.
    QByteArray magicCookieForTrack(const KRTrack& track) override;
    void startReading() override;

protected:
    // Opens the file (a code-100 error when it cannot be read) and offers
    // its track, once the format took the first frame.
    bool open(KRError* error) override;
    // A code-100 error saying why the file could not be opened.
    static KRError openError(const QString& suggestion);

    // Reads the first frame from the file's start (the position is put back
    // afterwards): sets the record, the sample rate and the track's
    // channels. False, with the error when given, to refuse the file.
    virtual bool readFirstFrame(KRAudioTrack& track, KRError* error) = 0;
    // The demux thread: every frame from the file's start, until the end or
    // a cancel, then setDone().
    virtual void demux() = 0;

    std::FILE* inFile = nullptr;
    int64_t size = 0;  // bytes
    QByteArray configRecord;
    uint32_t samplesPerSecond = 0;

private:
    QString _format;
    QString _threadName;
};
