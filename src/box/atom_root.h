// MP4RootAtom: the root of the box tree, standing for the file itself.
#pragma once

#include "src/engine/atom.h"

namespace mp4::impl {

// The file itself: no type, no header, no fields; its children are the
// top-level boxes. It decides the order in which they reach the disk.
class MP4RootAtom : public MP4Atom {
public:
    explicit MP4RootAtom(MP4File& file);

    // Begins a new file: the file-type box, a padding "free" box of 128
    // payload bytes and the header of the last "mdat", left open.
    void StartWrite(bool use64 = false) override;
    // The root has no header; its children are written by the operations here.
    void Write() override {}
    // Completes a new or modified file: rewrites the file-type box over its
    // padding, patches the last "mdat", writes the boxes after it and rewrites
    // in place the boxes whose size reading repaired.
    void FinishWrite(bool use64 = false) override;

    // Index of the last "mdat" child; "assert failure: (false)" without one.
    uint32_t GetLastMdatIndex();

    // Writes again, in place, every top-level box whose size reading had to
    // repair, but the two given (which the caller writes itself).
    void RewriteInvalidSizes(const MP4Atom* pExcept1 = nullptr, const MP4Atom* pExcept2 = nullptr);

    // An optimised copy: "ftyp", "moov", a free box of kOptimizedPadding
    // bytes, every other top-level box in its order except free space and
    // media data, then one open "mdat".
    void StartOptimalWrite();

    // The free space an optimised file keeps after its movie box: an edit
    // whose movie box grows by up to this much (texts, track names, an
    // artwork replaced by one that large again) writes it back in its place,
    // so the file stays movie-first and keeps its size.
    static constexpr uint64_t kOptimizedPadding = 64 * 1024;
    // Patches that "mdat" and writes "moov" again over its place, which it
    // must fit exactly.
    void FinishOptimalWrite();

protected:
    // Writes every child of that type in order, or only the first.
    void WriteAtomType(const char* type, bool onlyFirst);

    MP4Atom* m_pFtypAtom = nullptr;
    uint64_t m_ftypStart = 0;
    MP4Atom* m_pPaddingAtom = nullptr;
    uint64_t m_paddingStart = 0;
};

}  // namespace mp4::impl
