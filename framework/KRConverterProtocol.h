// The operations through which the samples of a track that needs conversion
// pass a converter (audio to AAC, bitmap subtitles to text).
#pragma once

#include <QByteArray>

#include "framework/KRSampleBuffer.h"

class KRConverterProtocol {
public:
    virtual ~KRConverterProtocol() = default;

    // One input sample, on the importer's demux thread; the converter keeps
    // its own reference.
    virtual void addSample(KRSampleRef sample) = 0;
    // The next converted sample or null, on the muxer's thread; the caller owns it.
    virtual KRSampleRef copyEncodedSample() = 0;
    // Stop converting; called once the importer's demux thread has ended.
    virtual void cancel() = 0;
    // The last sample has been produced and nothing of the output is left.
    virtual bool encoderDone() = 0;
    // No more input will come; may be called many times.
    virtual void setInputDone() = 0;

    // Optional: the codec configuration of the converted output, written as the
    // track's ES configuration after muxing. Ask answersMagicCookie() first.
    virtual bool answersMagicCookie() const { return false; }
    virtual QByteArray magicCookie() { return {}; }
};
