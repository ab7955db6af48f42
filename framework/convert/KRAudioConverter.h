// Converts the compressed samples of one source audio track into AAC while
// the muxer writes the file. Two threads of the converter's own do the work:
// "Audio Decoder" decodes the source packets to 32-bit float PCM (libavcodec
// and libswresample), brings the channels into the mixdown's order, mixes
// them down when asked, and writes the PCM into a byte ring; "AAC Encoder"
// reads the ring and encodes it with libavcodec's AAC encoder. Source samples
// come in through one bounded queue, AAC samples go out through another, so
// memory stays bounded whatever the length of the track.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/convert/KRConverterProtocol.h"
#include "framework/base/KRError.h"
#include "framework/mux/KRFifo.h"

class KRAudioTrack;
class KRThread;
struct ChannelMap;

// The byte ring of PCM between the decoder thread (the one writer) and the
// encoder thread (the one reader). Its size is a power of two; one byte
// always stays free. Each side writes only its own position and reads the
// other's (acquire/release, so the bytes a position covers are in place
// before the other side sees it).
struct sfifo_t {
    std::unique_ptr<char[]> buffer;
    int32_t size = 0;
    std::atomic<int32_t> readpos{0};
    std::atomic<int32_t> writepos{0};
};

// Clears the ring and gives it the smallest power of two strictly above the
// request (at most 1 GiB); 0, or -12 when the request is not positive or
// the buffer cannot be had.
int byteFifoInit(sfifo_t* fifo, int32_t requestedSize);
void byteFifoClose(sfifo_t* fifo);
// Bytes the reader may take / the writer may put.
int32_t byteFifoUsed(const sfifo_t* fifo);
int32_t byteFifoFree(const sfifo_t* fifo);
// Copy at most `count` bytes in or out, wrapping at the end; the number
// copied, or -19 without a buffer.
int32_t byteFifoWrite(sfifo_t* fifo, const void* bytes, int32_t count);
int32_t byteFifoRead(sfifo_t* fifo, void* destination, int32_t count);
void byteFifoFlush(sfifo_t* fifo);

// The size asked of the ring for a sample rate: 46 bytes per hertz (about
// two seconds of six-channel float PCM), kept between 256 KiB and 16 MiB so
// that neither a tiny nor a huge time scale can leave a decoded chunk
// without room or make the ring take unbounded memory.
int32_t audioRingRequest(double sampleRate);

// The bit rate asked of the encoder: `kbitPerChannel` (the setting
// VNAudioBitrate; 0 counts as 80) x 1000 x channels, raised to the lowest
// rate the encoder takes and lowered to the highest.
uint32_t aacBitRateFor(int64_t kbitPerChannel, uint32_t channels, double sampleRate);
// The encoder's applicable rates as ranges (minimum, maximum), lowest first;
// the last range holds only the highest rate.
std::vector<std::pair<uint32_t, uint32_t>> aacApplicableBitRates(uint32_t channels, double sampleRate);

// True when `version` comes before `other` in plain string order, or is a
// beta of it ("1.2b3" before "1.2").
bool isVersionStringOlderThan(const QString& version, const QString& other);

// Whether this system's libavcodec has the decoder of a codec, by the
// codec's libavcodec name ("flac", "ac3").
using KRDecoderLookup = std::function<bool(const QString& codecName)>;

class KRAudioConverter : public KRConverterProtocol {
public:
    // A converter for the track (its importer gives the time scale, the
    // codec configuration and, for PCM, the stream description) with its
    // threads started, or null with error 130: no decoder for the source
    // format ("Perian is not installed.", for FLAC "XiphQT is not
    // installed.", with a suggestion that names the libavcodec decoder and
    // the Debian package that has it), or a decoder or a source that cannot
    // be set up ("Unknown Error.").
    static std::shared_ptr<KRAudioConverter> initWithTrack(KRAudioTrack& track, const QString& mixdownType,
                                                           KRError* error);
    ~KRAudioConverter() override;
    // Replaces the question whether libavcodec has a decoder (so that a test
    // can play a system without one); an empty lookup asks libavcodec.
    static void setDecoderLookup(KRDecoderLookup lookup);

    void addSample(KRSampleRef sample) override;
    KRSampleRef copyEncodedSample() override;
    void setInputDone() override;
    // The encoder thread has ended and every AAC sample was taken.
    bool encoderDone() override;
    // Stops both threads and returns once they have ended.
    void cancel() override;
    bool answersMagicCookie() const override { return true; }
    // The AAC decoder specific info; empty until the encoder has started.
    QByteArray magicCookie() override;
    // A decode or encode error ended the conversion early (code 130).
    bool failed(KRError* error) const override;
    // Source packets the decoder turned down were skipped, each made up for
    // with silence of a frame's length, so the track keeps its timing; the
    // warning counts them.
    QStringList warnings() const override;
    // The encoder's priming samples before the first source sample, and the
    // samples it encoded from the source (silence included), at the output
    // rate; the length is final once encoderDone.
    uint64_t encoderDelay() const override { return _encoderDelay; }
    uint64_t convertedLength() const override { return _encodedFrames.load(std::memory_order_acquire); }

    uint32_t outputChannelCount() const { return _outputChannelCount; }
    uint32_t downmixType() const { return _downmixType; }
    double sampleRate() const { return _sampleRate; }
    uint32_t bitRate() const { return _bitRate; }

    struct Stage;

private:
    KRAudioConverter();
    void decoderThreadMain();
    void encoderThreadMain();
    // Fills the error of a conversion that cannot go on; both threads stop.
    void fail(const QString& reason);
    bool stopping() const;
    void joinThreads();

    std::unique_ptr<KRThread> _decoderThread;
    std::unique_ptr<KRThread> _encoderThread;
    std::mutex _joinLock;
    sfifo_t _fifo;
    std::atomic<bool> _readerDone{false};
    std::atomic<bool> _encoderDone{false};
    std::atomic<int32_t> _cancelled{0};
    std::atomic<int32_t> _fileReaderDone{0};
    double _sampleRate = 0;
    uint32_t _inputChannelsCount = 0;
    uint32_t _outputChannelCount = 0;
    uint32_t _downmixType = 0;
    uint32_t _layout = 0;
    const ChannelMap* _ichanmap = nullptr;
    uint32_t _bitRate = 0;
    KRFifo _inputSamplesBuffer;
    KRFifo _outputSamplesBuffer;
    mutable std::mutex _stateLock;  // the cookie and the failure
    QByteArray _outputMagicCookie;
    KRError _failure;
    std::atomic<bool> _failed{false};
    std::unique_ptr<Stage> _decoder;
    std::unique_ptr<Stage> _encoder;
    QString _trackLabel;        // for the warning: 'the AC-3 track "Name"'
    uint64_t _skippedPackets = 0;  // under _stateLock, with the reason
    QString _skipReason;
    uint64_t _encoderDelay = 0;
    std::atomic<uint64_t> _encodedFrames{0};
};
