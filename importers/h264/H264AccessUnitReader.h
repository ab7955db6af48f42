// Cuts a raw H.264 stream into access units, one MP4 sample each: every NAL
// unit behind a 4-byte big-endian length (parameter sets, delimiters and
// SEI units stay inside), with the sync flag, the picture order count and
// the IDR flag that presentation order needs.
#pragma once

#include "importers/h264/H264NalUnits.h"
#include "importers/h264/H264Parser.h"

#include <cstdint>
#include <vector>

struct H264AccessUnit {
    std::vector<uint8_t> data;  // length-prefixed NAL units
    bool sync = false;          // an IDR picture of I or SI slices
    bool idr = false;           // its last slice is an IDR slice
    int64_t poc = 0;            // of its last slice
};

class H264AccessUnitReader {
public:
    explicit H264AccessUnitReader(ByteSource& source) : _stream(source) {}

    // The next access unit; false at the end of the stream. A unit whose
    // parameter set or slice header cannot be parsed ends the access unit
    // before it. Units before the first slice of the stream join the first
    // access unit.
    bool next(H264AccessUnit* unit);

    const H264DecodingState& state() const { return _state; }
    // Stream offset of the end of the last NAL unit read into an access unit.
    uint64_t bytesRead() const { return _bytesRead; }
    // The NAL stream ended early (a unit too large to be real).
    bool failed() const { return _stream.failed(); }

private:
    void append(const H264NalUnit& unit);

    H264NalStream _stream;
    H264DecodingState _state;
    H264AccessUnit _pending;
    bool _sliceSeen = false;
    bool _haveCarried = false;  // the stream's current unit starts the next access unit
    uint64_t _bytesRead = 0;
};
