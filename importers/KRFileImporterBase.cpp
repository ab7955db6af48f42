#include "importers/KRFileImporterBase.h"

#include <QFileInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A sample of its own for a converter, so that what the converter does to
// its bytes never reaches the other outputs of the same source sample.
KRSampleRef copySample(const KRSampleBuffer& sample)
{
    KRSampleRef copy = sample.data() && sample.size() > 0 ? KRSampleBuffer::copyOf(sample.data(), size_t(sample.size()))
                                                          : std::make_shared<KRSampleBuffer>();
    copy->duration = sample.duration;
    copy->offset = sample.offset;
    copy->timestamp = sample.timestamp;
    copy->trackId = sample.trackId;
    copy->isSync = sample.isSync;
    return copy;
}

}  // namespace

KRFileImporterBase::KRFileImporterBase(KRImporterKey, const QUrl& fileURL)
    : _fileURL(fileURL)
{
}

KRFileImporterBase::~KRFileImporterBase()
{
    // What the save hung on the tracks goes with the importer that fed them.
    for (const auto& track : _inputTracks)
        if (track->hasMuxerHelper())
            track->muxerHelper()->demuxState.reset();
    for (const auto& track : _outputsTracks) {
        if (track->hasMuxerHelper()) {
            track->muxerHelper()->sampleQueue.reset();
            track->muxerHelper()->converter.reset();
        }
    }
}

bool KRFileImporterBase::open(KRError*)
{
    return true;
}

bool KRFileImporterBase::containsTrack(const KRTrack& track) const
{
    for (const auto& held : _tracksArray)
        if (held.get() == &track)
            return true;
    return false;
}

void KRFileImporterBase::setActiveTrack(const KRTrackRef& track)
{
    if (!track)
        return;
    if (_inputById.emplace(track->sourceId(), track).second)
        _inputTracks.push_back(track);
    _outputsTracks.push_back(track);
}

KRTrackRef KRFileImporterBase::inputTrackWithTrackID(uint32_t sourceId) const
{
    const auto found = _inputById.find(sourceId);
    return found != _inputById.end() ? found->second : nullptr;
}

void KRFileImporterBase::startReading()
{
    if (_reading)
        return;
    _reading = true;
    _routes.clear();
    for (const auto& track : _outputsTracks) {
        muxer_helper* helper = track->muxerHelper();
        helper->sampleQueue = std::make_shared<KRFifo>();
        // The demux thread routes by this copy and never touches the tracks.
        _routes.push_back({track->sourceId(), helper->sampleQueue, helper->converter});
    }
    std::stable_sort(_routes.begin(), _routes.end(),
                     [](const Route& a, const Route& b) { return a.sourceId < b.sourceId; });
}

bool KRFileImporterBase::done() const
{
    return _done.load(std::memory_order_acquire) != 0;
}

float KRFileImporterBase::progress() const
{
    return _progress.load(std::memory_order_relaxed);
}

void KRFileImporterBase::setDone(bool)
{
    _done.fetch_add(1, std::memory_order_acq_rel);
    if (!_endSignalled.exchange(true, std::memory_order_acq_rel))
        _doneSem.release();
}

void KRFileImporterBase::enqueue(const KRSampleRef& sample)
{
    if (!sample)
        return;
    const uint32_t id = sample->trackId;
    const auto first = std::lower_bound(_routes.begin(), _routes.end(), id,
                                        [](const Route& route, uint32_t wanted) { return route.sourceId < wanted; });
    const auto last = std::upper_bound(first, _routes.end(), id,
                                       [](uint32_t wanted, const Route& route) { return wanted < route.sourceId; });
    const size_t outputs = size_t(last - first);
    for (auto it = first; it != last; ++it) {
        const Route& route = *it;
        if (route.converter) {
            route.converter->addSample(outputs > 1 ? copySample(*sample) : sample);
        } else if (route.fifo) {
            route.fifo->enqueue(sample);
        }
    }
}

void KRFileImporterBase::addReadWarning(const QString& detail)
{
    const QString text = QStringLiteral("\"%1\" could not be read whole: %2. The tracks keep what was read.")
                             .arg(QFileInfo(_fileURL.toLocalFile()).fileName(), detail);
    std::lock_guard guard(_warningsLock);
    if (!_warnings.contains(text))
        _warnings.append(text);
}

QStringList KRFileImporterBase::warnings() const
{
    std::lock_guard guard(_warningsLock);
    return _warnings;
}

void KRFileImporterBase::failReading(const QString& detail)
{
    const QString name = QFileInfo(_fileURL.toLocalFile()).fileName();
    std::lock_guard guard(_warningsLock);
    if (!_failure)
        _failure = makeFrameworkError(QStringLiteral("Failed to read the samples of \"%1\".").arg(name), detail,
                                      KRErrorTrackWrite);
}

bool KRFileImporterBase::failed(KRError* error) const
{
    std::lock_guard guard(_warningsLock);
    if (!_failure)
        return false;
    if (error)
        *error = *_failure;
    return true;
}

void KRFileImporterBase::startDemuxThread(const QString& name, std::function<void()> entry)
{
    if (_demuxerThread || done())
        return;
    _demuxerThread = std::make_unique<KRThread>(name, [this, entry = std::move(entry)] {
        // A sample whose memory cannot be had ends reading, and the save
        // fails with it: a track that merely stopped there would be saved
        // short without a word.
        try {
            entry();
        } catch (const std::bad_alloc&) {
            failReading(QStringLiteral("There was not enough memory for its samples; reading stopped."));
        }
        // An entry that returned without saying so has ended all the same.
        setDone();
    });
}

void KRFileImporterBase::cancelReading()
{
    _cancelled.fetch_add(1, std::memory_order_acq_rel);
    // Both kinds of output are cancelled before the wait: a demux thread
    // blocked on a full queue, or inside a converter waiting for room in
    // its input, is let go only by these.
    for (const auto& track : _outputsTracks) {
        if (!track->hasMuxerHelper())
            continue;
        if (const auto& fifo = track->muxerHelper()->sampleQueue)
            fifo->cancel();
    }
    for (const auto& track : _outputsTracks) {
        if (!track->hasMuxerHelper())
            continue;
        if (const auto& converter = track->muxerHelper()->converter)
            converter->cancel();
    }
    waitForDemuxThread();
}

void KRFileImporterBase::waitForDemuxThread()
{
    if (!_demuxerThread)
        return;
    _doneSem.acquire();
    _doneSem.release();
    _demuxerThread->join();
}

void KRFileImporterBase::stopDemuxThread()
{
    if (!_demuxerThread)
        return;
    _cancelled.fetch_add(1, std::memory_order_acq_rel);
    for (const Route& route : _routes) {
        if (route.fifo)
            route.fifo->cancel();
        if (route.converter)
            route.converter->cancel();
    }
    waitForDemuxThread();
}
