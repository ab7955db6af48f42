// Field runs and reading steps shared by the sample-entry box classes and
// their configuration boxes.
#pragma once

#include <cstdint>

namespace mp4::impl {

class MP4Atom;

// The visual sample-entry head up to and including the compressor name:
// reserved1 (6), dataReferenceIndex, reserved2 (16), width, height,
// reserved3 (14) and compressorName (counted, fixed width 32) holding
// `compressorName` until a file or a caller says otherwise.
void DeclareVisualHead(MP4Atom& atom, const char* compressorName);

// Generate values of that head: data reference 1, and in reserved3 72 dpi
// both ways and a frame count of 1.
void GenerateVisualHead(MP4Atom& atom);

// The fields of the AMR entries, which the protected audio entry "enca"
// shares: reserved1 (6), dataReferenceIndex, reserved2 (16), timeScale
// (16 bits), reserved3 (2); and their Generate values.
void DeclareAmrFields(MP4Atom& atom);
void GenerateAmrFields(MP4Atom& atom);

// Gives the read-only reserved run at `index` its default bytes; the field
// stays read-only.
void SetReservedBytes(MP4Atom& atom, uint32_t index, const uint8_t* bytes, uint32_t size);

// Sets the integer field at `index`.
void SetIntegerAt(MP4Atom& atom, uint32_t index, uint64_t value);

// Keeps what is left of the box's payload after its declared fields as one
// bytes field "trailingBytes", so that data the layout does not describe
// (the High-profile tail of an "avcC", the range flag of an "nclx" colour
// box, a "chan" box after PCM sound fields) is written back unchanged
// instead of being skipped. Adds nothing when the fields reached the end.
void KeepRestOfPayload(MP4Atom& atom);

// Read of a box with fixed fields and no children: the fields, then the
// rest of the payload as above.
void ReadFieldsKeepingRest(MP4Atom& atom);

// The four-character code as a 32-bit big-endian number.
constexpr uint32_t FourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

}  // namespace mp4::impl
