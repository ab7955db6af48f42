// The operations through which the samples of a track that needs conversion
// pass a converter (audio to AAC, bitmap subtitles to text).
#pragma once

#include <QByteArray>
#include <QStringList>

#include "framework/base/KRError.h"
#include "framework/mux/KRSampleBuffer.h"

class KRConverterProtocol {
public:
    virtual ~KRConverterProtocol() = default;

    // One input sample, on the importer's demux thread; the converter keeps
    // its own reference. A sample that other tracks read too reaches the
    // converter as a copy of its own, so the converter may change it.
    virtual void addSample(KRSampleRef sample) = 0;
    // The next converted sample or null, on the muxer's thread; the caller owns it.
    virtual KRSampleRef copyEncodedSample() = 0;
    // Stop converting. The importer calls it before it waits for its demux
    // thread, which may be blocked in addSample: cancel must let such a call
    // return, and later ones must return at once without keeping the sample.
    virtual void cancel() = 0;
    // The last sample has been produced and nothing of the output is left.
    virtual bool encoderDone() = 0;
    // No more input will come; may be called many times.
    virtual void setInputDone() = 0;

    // Optional: the codec configuration of the converted output, written as the
    // track's ES configuration after muxing. Ask answersMagicCookie() first.
    virtual bool answersMagicCookie() const { return false; }
    virtual QByteArray magicCookie() { return {}; }

    // The conversion could not go on (a decoder or encoder error); its
    // output is incomplete and the save must not count it as written. Any
    // thread; the error is filled when given.
    virtual bool failed(KRError* error) const { return false; }
    // What the conversion went past without failing (input it had to skip),
    // one sentence each; complete once encoderDone. Any thread.
    virtual QStringList warnings() const { return {}; }
    // Optional: the samples at the start of the output that the encoder put
    // before the first source sample (AAC priming), and how many output
    // samples follow them from the source, in the output's time scale;
    // final once encoderDone. 0 where the output has none.
    virtual uint64_t encoderDelay() const { return 0; }
    virtual uint64_t convertedLength() const { return 0; }
};
