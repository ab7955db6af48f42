// MP4StscAtom: "stsc", sample to chunk: runs of chunks with the same number
// of samples and the same description. Each row also knows, in memory only,
// the id of its first sample.
#pragma once

#include "src/box/atom_full.h"

namespace mp4::impl {

class MP4StscAtom : public MP4FullAtom {
public:
    explicit MP4StscAtom(MP4File& file);

    // Derives "firstSample" of every row from the rows before it.
    void Read() override;

protected:
    MP4Integer32Property* m_pFirstChunk;
    MP4Integer32Property* m_pSamplesPerChunk;
    MP4Integer32Property* m_pFirstSample;
};

}  // namespace mp4::impl
