// The segment information: UIDs, file names, title, applications, the
// timecode scale, the duration and the date.
#include "matroska/matroska_internal.h"

namespace mkv {

namespace {

void readUid(MatroskaFile *mf, uint64_t size, uint8_t uid[16], const char *message) {
    if (size != 16)
        raiseError(mf, message, 16);
    readBytes(mf, uid, 16);
}

void replaceText(MatroskaFile *mf, char *&field, uint64_t size) {
    char *text = readText(mf, size);
    release(mf, field);
    field = text;
}

}  // namespace

void parseSegmentInfo(MatroskaFile *mf, uint64_t size) {
    // Only the first SegmentInfo of a file counts.
    if (mf->sectionMarks & markInfo) {
        skipBytes(mf, size);
        return;
    }
    mf->sectionMarks |= markInfo;
    MatroskaSegment &segment = mf->segment;
    segment.timecodeScale = 1000000;
    int64_t duration = 0;

    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::SegmentUID: readUid(mf, childSize, segment.segmentUid, "SegmentUID size is not %d bytes"); break;
        case id::PrevUID: readUid(mf, childSize, segment.prevUid, "PrevUID size is not %d bytes"); break;
        case id::NextUID: readUid(mf, childSize, segment.nextUid, "NextUID size is not %d bytes"); break;
        case id::SegmentFilename: replaceText(mf, segment.segmentFilename, childSize); break;
        case id::PrevFilename: replaceText(mf, segment.prevFilename, childSize); break;
        case id::NextFilename: replaceText(mf, segment.nextFilename, childSize); break;
        case id::Title: replaceText(mf, segment.title, childSize); break;
        case id::MuxingApp: replaceText(mf, segment.muxingApp, childSize); break;
        case id::WritingApp: replaceText(mf, segment.writingApp, childSize); break;
        case id::TimecodeScale: {
            uint64_t scale = readUInt(mf, childSize);
            if (scale == 0)
                raiseError(mf, "Segment timecode scale is zero");
            segment.timecodeScale = scale;
            break;
        }
        case id::Duration: duration = readFloat(mf, childSize); break;
        case id::DateUTC:
            segment.dateUtc = static_cast<int64_t>(readUInt(mf, childSize));
            segment.dateUtcValid = 1;
            break;
        default: skipBytes(mf, childSize); break;
        }
    });

    // Duration x scale in whole nanoseconds, taken at the end so that the
    // order of the two elements does not matter.
    uint64_t magnitude = duration < 0 ? -static_cast<uint64_t>(duration) : static_cast<uint64_t>(duration);
    unsigned __int128 product = (unsigned __int128)magnitude * segment.timecodeScale;
    unsigned __int128 nanoseconds = product >> 32;
    segment.duration = nanoseconds > ~uint64_t{0} ? ~uint64_t{0} : static_cast<uint64_t>(nanoseconds);
}

}  // namespace mkv
