// The C interface of a track's descriptive settings: its language and name,
// the chunk duration of the writer, its references to other tracks and the
// iPod box of an H.264 entry; and two encoders of bytes as text. Every
// function that takes a handle catches whatever the library throws, logs it
// and returns its failure value.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "mp4/mp4.h"
#include "src/box/atom_ipoduuid.h"
#include "src/capi/guard.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/track.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

using namespace mp4::impl;
using namespace mp4::impl::capi;

namespace {

// A reference name is "tref." and one four-character type. Anything else
// could name (and so create or remove) boxes outside the track's references.
void CheckReferenceName(const char* name)
{
    static constexpr char kPrefix[] = "tref.";
    constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
    bool valid = name && std::strlen(name) == kPrefixLength + 4 && std::strncmp(name, kPrefix, kPrefixLength) == 0 &&
                 std::strpbrk(name + kPrefixLength, ".[]*") == nullptr;
    if (!valid)
        THROW_EXCEPTION(std::string("invalid track reference name - ") + (name ? name : "(null)"));
}

void LogLine(const char* format, const char* function) noexcept
{
    try {
        globalLog.printError(format, function);
    } catch (...) {
    }
}

}  // namespace

extern "C" {

// ---- Language and name ---------------------------------------------------------------------------

bool MP4GetTrackLanguage(MP4FileRef hFile, MP4TrackId trackId, char* code)
{
    if (!code)
        return false;
    return WithFile(hFile, "MP4GetTrackLanguage", false, [&](MP4File& file) {
        // Filled only on success: the engine writes a buffer of its own first.
        char found[4] = {};
        if (!file.GetTrackLanguage(trackId, found))
            return false;
        std::memcpy(code, found, sizeof(found));
        return true;
    });
}

bool MP4SetTrackLanguage(MP4FileRef hFile, MP4TrackId trackId, const char* code)
{
    if (!code)
        return false;
    return WithFile(hFile, "MP4SetTrackLanguage", false,
                    [&](MP4File& file) { return file.SetTrackLanguage(trackId, code); });
}

bool MP4GetTrackName(MP4FileRef hFile, MP4TrackId trackId, char** name)
{
    if (!name)
        return false;
    return WithFile(hFile, "MP4GetTrackName", false, [&](MP4File& file) {
        char* found = nullptr;
        if (!file.GetTrackName(trackId, &found))
            return false;
        *name = found;
        return true;
    });
}

bool MP4SetTrackName(MP4FileRef hFile, MP4TrackId trackId, const char* name)
{
    if (!name)
        return false;
    return WithFile(hFile, "MP4SetTrackName", false, [&](MP4File& file) { return file.SetTrackName(trackId, name); });
}

// ---- Chunk duration ----------------------------------------------------------------------------------

bool MP4GetTrackDurationPerChunk(MP4FileRef hFile, MP4TrackId trackId, MP4Duration* duration)
{
    if (!duration)
        return false;
    return WithFile(hFile, "MP4GetTrackDurationPerChunk", false, [&](MP4File& file) {
        *duration = file.GetTrackDurationPerChunk(trackId);
        return true;
    });
}

bool MP4SetTrackDurationPerChunk(MP4FileRef hFile, MP4TrackId trackId, MP4Duration duration)
{
    return WithFile(hFile, "MP4SetTrackDurationPerChunk", false, [&](MP4File& file) {
        file.AssignTrackDurationPerChunk(trackId, duration);
        return true;
    });
}

// ---- References ------------------------------------------------------------------------------------

bool MP4AddTrackReference(MP4FileRef hFile, const char* trackReferenceName, MP4TrackId refTrackId, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4AddTrackReference", false, [&](MP4File& file) {
        CheckReferenceName(trackReferenceName);
        file.LinkTrackReference(trackReferenceName, refTrackId, trackId);
        return true;
    });
}

bool MP4RemoveAllTrackReferences(MP4FileRef hFile, const char* trackReferenceName, MP4TrackId trackId)
{
    return WithFile(hFile, "MP4RemoveAllTrackReferences", false, [&](MP4File& file) {
        CheckReferenceName(trackReferenceName);
        file.RemoveAllTrackReferences(trackReferenceName, trackId);
        return true;
    });
}

// ---- The iPod box ------------------------------------------------------------------------------------

bool MP4AddIPodUUID(MP4FileRef hFile, MP4TrackId trackId)
{
    MP4File* file = FileOf(hFile);
    if (!file)
        return false;
    static constexpr const char* kFunction = "MP4AddIPodUUID";

    MP4Atom* avc1 = nullptr;
    bool found = Guard(kFunction, false, [&] {
        MP4Track* track = file->GetTrack(trackId);
        ASSERT(track);
        avc1 = track->GetTrakAtom()->FindAtom("trak.mdia.minf.stbl.stsd.avc1");
        return true;
    });
    if (!found)
        return false;

    IPodUUIDAtom* ipod_uuid = nullptr;
    try {
        ipod_uuid = new IPodUUIDAtom(*file);
    } catch (const std::bad_alloc&) {
        // Reported, then refused below by the missing box.
        LogLine("%s: unable to allocate IPodUUIDAtom", kFunction);
    } catch (Exception* x) {
        LogException(OwnedException(x));
        return false;
    } catch (...) {
        LogLine("%s: unknown exception constructing IPodUUIDAtom", kFunction);
        return false;
    }

    try {
        ASSERT(avc1);
        ASSERT(ipod_uuid);
        avc1->AddChildAtom(ipod_uuid);
        ipod_uuid->SetParentAtom(avc1);
        return true;
    } catch (Exception* x) {
        LogException(OwnedException(x));
    } catch (...) {
        LogLine("%s: unknown exception adding IPodUUIDAtom", kFunction);
    }
    // Not attached: nothing refers to it.
    delete ipod_uuid;
    return false;
}

// ---- Bytes as text -------------------------------------------------------------------------------------

char* MP4BinaryToBase16(const uint8_t* pData, uint32_t dataSize)
{
    if (!pData && dataSize)
        return nullptr;
    return Guard("MP4BinaryToBase16", static_cast<char*>(nullptr), [&] { return MP4ToBase16(pData, dataSize); });
}

char* MP4BinaryToBase64(const uint8_t* pData, uint32_t dataSize)
{
    if (!pData || !dataSize)
        return nullptr;
    return Guard("MP4BinaryToBase64", static_cast<char*>(nullptr), [&] { return MP4EncodeBase64(pData, dataSize); });
}

}  // extern "C"
