/*
 * Copies MP4 samples from a source file into the file being saved, in place of the real import and
 * mux steps. Tracks are collected first; setup then duplicates each one in the destination and
 * gives it its new id, which work needs for copying, so the calls must come in that order. Tracks
 * reach their importer through the muxer helper, and the knobs, shared by reference, steer
 * failures and count what was done.
 */
#include "mux_fakes.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "framework/model/KRChapterTrack.h"

namespace vantrel::test::file {

CopyingImporter::CopyingImporter(const std::string& sourcePath) : source(MP4Read(sourcePath.c_str()))
{
    EXPECT_NE(source, nullptr) << sourcePath;
}

CopyingImporter::~CopyingImporter()
{
    MP4Close(source, 0);
}

void CopyingImporter::setActiveTrack(const std::shared_ptr<KRTrack>& track)
{
    active.push_back(track);
}

void CopyingMuxer::addTrack(const std::shared_ptr<KRTrack>& track)
{
    // typeid gives the dynamic type only through a reference to the object. Chapter tracks are
    // left out, so they are neither duplicated nor copied.
    const KRTrack& object = *track;
    if (typeid(object) != typeid(KRChapterTrack))
        _tracks.push_back(track);
}

bool CopyingMuxer::setup(MP4FileRef fileHandle, KRError* error)
{
    _knobs.muxers++;
    _file = fileHandle;
    for (const auto& track : _tracks) {
        auto importer = std::dynamic_pointer_cast<CopyingImporter>(track->muxerHelper()->importer.lock());
        EXPECT_NE(importer, nullptr);
        if (!importer)
            continue;
        const MP4TrackId id = MP4DuplicateTrack(importer->source, track->sourceId(), fileHandle, 0);
        EXPECT_NE(id, 0u);
        importer->setActiveTrack(track);
        track->setId(id);
    }
    // Failing here, after the loop, leaves the duplicated tracks in the destination, so callers
    // meet a setup that stops halfway.
    if (_knobs.failSetup) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Unknown Error."),
                                        QStringLiteral("Something went wrong in the audio converter"), 130);
        return false;
    }
    return true;
}

void CopyingMuxer::work()
{
    std::vector<std::shared_ptr<CopyingImporter>> importers;
    for (const auto& track : _tracks) {
        auto importer = std::dynamic_pointer_cast<CopyingImporter>(track->muxerHelper()->importer.lock());
        // Several tracks can share one importer, which must be started and finished once.
        if (importer && std::find(importers.begin(), importers.end(), importer) == importers.end()) {
            importers.push_back(importer);
            importer->startReading();
        }
    }
    bool called = false;
    for (const auto& track : _tracks) {
        auto importer = std::dynamic_pointer_cast<CopyingImporter>(track->muxerHelper()->importer.lock());
        const uint32_t count = MP4GetTrackNumberOfSamples(importer->source, track->sourceId());
        for (MP4SampleId sample = 1; sample <= count && !isCancelled(); sample++) {
            if (!called && _knobs.duringWork) {
                called = true;
                _knobs.duringWork();
            }
            while (_knobs.waitForCancel && !isCancelled())
                _delegate->progressStatus(50);
            // The sample number counts across all tracks: 3 fails once two are written, and 0
            // never matches.
            const bool written = _knobs.failWriteAtSample != _knobs.samplesWritten + 1 &&
                                 MP4CopySample(importer->source, track->sourceId(), sample, _file, track->Id(),
                                               MP4_INVALID_DURATION);
            if (!written) {
                // A failed write counts as a cancel, so the remaining tracks copy nothing and the
                // importers are told to cancel.
                _cancelled.store(1);
                break;
            }
            _knobs.samplesWritten++;
        }
        track->muxerHelper()->done = true;
    }
    _delegate->progressStatus(100);
    for (const auto& importer : importers) {
        if (isCancelled())
            importer->cancelReading();
        else
            importer->cleanUp(_file);
    }
}

CopyingMuxerInstalled::CopyingMuxerInstalled()
{
    // The factory keeps a pointer to this object and the muxers refer to its knobs, so it must
    // outlive them.
    KRMuxer::setFactory([this](KRMuxerDelegate* delegate) { return std::make_unique<CopyingMuxer>(delegate, knobs); });
}

CopyingMuxerInstalled::~CopyingMuxerInstalled()
{
    KRMuxer::setFactory(nullptr);
}

}  // namespace vantrel::test::file
