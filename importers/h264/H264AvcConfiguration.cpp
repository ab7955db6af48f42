/*
 * Builds the configuration record in memory, either from parameter sets the caller holds or from
 * the first usable pair in a stream. The stream variant only finds the sets and leaves checking
 * and layout to makeAvcConfiguration(), so both refuse bad input alike, with an empty vector.
 */
#include "importers/h264/H264AvcConfiguration.h"

#include "importers/h264/H264NalUnits.h"
#include "importers/h264/H264Parser.h"

namespace {

bool appendSets(std::vector<uint8_t>& record, std::span<const std::span<const uint8_t>> sets,
                uint8_t type)
{
    for (std::span<const uint8_t> set : sets) {
        // The empty test must come first, since the type check reads set[0]; the size bound keeps
        // the length within the two bytes written below.
        if (set.empty() || set.size() > 0xFFFF || nalUnitType(set[0]) != type)
            return false;
        // High byte first: a set of 300 bytes is preceded by 0x01 0x2C.
        record.push_back(uint8_t(set.size() >> 8));
        record.push_back(uint8_t(set.size()));
        record.insert(record.end(), set.begin(), set.end());
    }
    return true;
}

}  // namespace

std::vector<uint8_t> makeAvcConfiguration(std::span<const std::span<const uint8_t>> sps,
                                          std::span<const std::span<const uint8_t>> pps,
                                          AvcConfigurationInfo* info)
{
    if (sps.empty() || pps.empty() || sps.size() > 31 || pps.size() > 255)
        return {};
    // The header byte, then profile, constraints and level.
    if (sps[0].size() < 4)
        return {};
    H264DecodingState state;
    if (parseSequenceParameterSet(sps[0], &state) != 0)
        return {};

    std::vector<uint8_t> record = {1, sps[0][1], sps[0][2], sps[0][3], 3, uint8_t(sps.size())};
    if (!appendSets(record, sps, h264::kNalSps))
        return {};
    record.push_back(uint8_t(pps.size()));
    if (!appendSets(record, pps, h264::kNalPps))
        return {};
    // Filled in only on success, so a refused record leaves the caller's info untouched.
    if (info)
        *info = {state.width, state.height, state.profile_idc, state.level_idc};
    return record;
}

std::vector<uint8_t> buildAvcConfiguration(ByteSource& source, AvcConfigurationInfo* info)
{
    H264NalStream stream(source);
    std::vector<uint8_t> sps;
    while (stream.nextNalUnit()) {
        const H264NalUnit& unit = stream.current();
        if (sps.empty()) {
            // Copied because the unit's bytes are valid only until the next nextNalUnit(). The
            // picture parameter set below needs no copy, as nothing more is read before the record
            // is built.
            if (unit.type() == h264::kNalSps)
                sps.assign(unit.nal().begin(), unit.nal().end());
        } else if (unit.type() == h264::kNalPps) {
            const std::span<const uint8_t> spsSets[1] = {sps};
            const std::span<const uint8_t> ppsSets[1] = {unit.nal()};
            return makeAvcConfiguration(spsSets, ppsSets, info);
        }
    }
    return {};
}
