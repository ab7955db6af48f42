/*
 * Groups NAL units into access units by collecting them in _pending until a unit that opens the
 * next one turns up. That unit has by then been read, so it stays current in the stream and the
 * following call of next() appends it first.
 */
#include "importers/h264/H264AccessUnitReader.h"

#include <utility>

void H264AccessUnitReader::append(const H264NalUnit& unit)
{
    const std::span<const uint8_t> nal = unit.nal();
    if (isSliceNalUnit(unit.type())) {
        _pending.poc = _state.poc;
        _pending.idr = unit.type() == h264::kNalIdrSlice;
        if (isIdrIntraSlice(_state))
            _pending.sync = true;
        _sliceSeen = true;
    }
    const uint32_t size = uint32_t(nal.size());
    const uint8_t length[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8),
                               uint8_t(size)};
    _pending.data.insert(_pending.data.end(), length, length + 4);
    _pending.data.insert(_pending.data.end(), nal.begin(), nal.end());
    _bytesRead = _stream.unitPosition() + unit.size;
}

bool H264AccessUnitReader::next(H264AccessUnit* out)
{
    if (_haveCarried) {
        // The unit that ended the last access unit opens this one.
        _haveCarried = false;
        // Boundary detection has already run on this unit, so _state still describes it when
        // append() copies the picture order count.
        append(_stream.current());
    }
    while (_stream.nextNalUnit()) {
        const H264NalUnit& unit = _stream.current();
        const int boundary = detectAccessUnitStart(unit.nal(), &_state);
        if (boundary != 0 && _sliceSeen && !_pending.data.empty()) {
            *out = std::move(_pending);
            _pending = H264AccessUnit();
            _haveCarried = true;
            return true;
        }
        append(unit);
    }
    // The last access unit has no successor to end it, so the end of the stream delivers it.
    if (_pending.data.empty())
        return false;
    *out = std::move(_pending);
    _pending = H264AccessUnit();
    return true;
}
