// Turns a bitmap subtitle track, DVD subpictures ("VobSub") or Blu-ray
// presentation graphics ("PGS"), into timed-text samples while the muxer
// writes the file: libavcodec's subtitle decoders give each subtitle's
// pictures, each picture is painted into an RGB image and read by the
// recognition engine, and the text of one subtitle becomes one tx3g sample
// with the source sample's duration. One thread of the converter's own
// ("VobSub Decoder" or "PGS Decoder") does the work between two bounded
// queues of 20 samples.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

#include "framework/convert/KRConverterProtocol.h"
#include "framework/base/KRError.h"
#include "framework/mux/KRFifo.h"

class KROCRWrapper;
class KRSubtitleTrack;
class KRThread;
struct AVCodecContext;
struct AVSubtitle;

class KRBitmapSubConverter : public KRConverterProtocol {
public:
    static constexpr uint32_t QueueCapacity = 20;

    // A converter for a "VobSub" or "PGS" track with its thread started,
    // or null with the error filled: another format, a decoder that cannot
    // be opened, or a recognition engine without its data.
    static std::shared_ptr<KRBitmapSubConverter> initWithTrack(KRSubtitleTrack& track, KRError* error);
    ~KRBitmapSubConverter() override;

    void addSample(KRSampleRef sample) override;
    KRSampleRef copyEncodedSample() override;
    void setInputDone() override;
    // The thread has ended and every text sample was taken.
    bool encoderDone() override;
    // Stops the thread and returns once it has ended.
    void cancel() override;
    // Memory for a text sample could not be had: the thread stopped there.
    bool failed(KRError* error) const override;

    // The picture of one decoded rectangle as the engine gets it (VobSub:
    // the four colours of the unit's control sequence when it has them;
    // PGS: transparent pixels black), exposed for the tests.
    static QImage vobSubRectangleImage(const uint8_t* indexes, int lineSize, int width, int height,
                                       const uint32_t* palette);
    static QImage pgsRectangleImage(const uint8_t* indexes, int lineSize, int width, int height,
                                    const uint32_t* palette);
    // The text of one subtitle from the texts of its rectangles, in order:
    // those with text, one line feed between them.
    static QString joinRectangleTexts(const QStringList& texts);

private:
    KRBitmapSubConverter();
    // The thread: the decoding loop of the format, and a failed allocation
    // made the converter's error.
    void threadMain();
    void vobSubThreadMain();
    void pgsThreadMain();
    // The next source sample for the thread, waiting while more may come;
    // null once the input has ended and every sample was taken.
    KRSampleRef nextInputSample();
    // Recognises the rectangles of the decoded subtitle and queues one
    // sample (empty without text) for the source sample.
    void emitSubtitle(const KRSampleRef& source, bool vobSub, const uint32_t colours[4], bool haveColours,
                      bool forced);
    void emitEmpty(const KRSampleRef& source);
    void joinThread();

    bool _vobSub = false;
    std::unique_ptr<KRThread> _decoderThread;
    std::mutex _joinLock;
    std::unique_ptr<KROCRWrapper> _ocr;
    AVCodecContext* _avContext = nullptr;
    AVSubtitle* _subtitle = nullptr;
    KRFifo _inputSamplesBuffer{QueueCapacity};
    KRFifo _outputSamplesBuffer{QueueCapacity};
    // The source's palette (0x00RRGGBB), all 0 without one; set before the
    // thread starts, read by it only.
    uint32_t _paletteG[16] = {};
    uint8_t* _codecData = nullptr;
    uint32_t _bufferSize = 0;
    std::atomic<int32_t> _readerDone{0};
    std::atomic<int32_t> _encoderDone{0};
    std::atomic<bool> _failed{false};
    KRError _failure;  // set before _failed, read after it
};
