// MP4DAc3Atom: "dac3", the AC-3 configuration.
#include "src/box/atom_dac3.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "mp4/mp4.h"
#include "src/box/sample_entry_fields.h"
#include "src/engine/property.h"
#include "src/util/log.h"

namespace mp4::impl {

namespace {

// Indexed by "fscod", whose 2 bits reach exactly these four entries.
const char* const kSampleRates[] = {"48", "44.1", "32", "Reserved"};

// Indexed by "bsmod". Value 7 has two readings and its text gives both, since the lookup does not
// consult "acmod".
const char* const kServices[] = {
    "Main audio service: complete main (CM)",     "Main audio srrvice: music and effects (ME)",
    "Associated service: visually impaired (VI)", "Associated service: hearing impaired (HI)",
    "Associated service: dialogue (D)",           "Associated service: commentary (C)",
    "Associated service: emergency (E)",          "Associated service: voice over (VO) or Main audio service: karaoke",
};

const char* const kCodingModes[] = {
    "1 + 1 (Ch1, Ch2)", "1/0 (C)",          "2/0 (L, R)",         "3/0 (L, C, R)",
    "2/1 (L, R, S)",    "3/1 (L, C, R, S)", "2/2 (L, R, SL, SR)", "3/2 (L, C, R, SL, SR)",
};

// In kbit/s, indexed by "bit_rate_code". The 5-bit code can reach 31 but the table ends at 18, so
// a lookup needs a bounds check.
const unsigned kBitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// N is deduced from the array, so the bound follows the table when entries are added; a value past
// the end gives a fixed text instead of reading beyond it.
template <size_t N>
const char* TextOf(const char* const (&texts)[N], uint64_t value)
{
    return value < N ? texts[value] : "Invalid value";
}

}  // namespace

MP4DAc3Atom::MP4DAc3Atom(MP4File& file) : MP4Atom(file, "dac3")
{
    // The widths add up to 2 + 5 + 3 + 3 + 1 + 5 + 5 = 24 bits, the three bytes of the box. Dump
    // reaches these fields by position, so their order matters there as well as in the file.
    AddProperty(new MP4BitfieldProperty(*this, "fscod", 2));
    AddProperty(new MP4BitfieldProperty(*this, "bsid", 5));
    AddProperty(new MP4BitfieldProperty(*this, "bsmod", 3));
    AddProperty(new MP4BitfieldProperty(*this, "acmod", 3));
    AddProperty(new MP4BitfieldProperty(*this, "lfeon", 1));
    AddProperty(new MP4BitfieldProperty(*this, "bit_rate_code", 5));
    MP4BitfieldProperty* pReserved = new MP4BitfieldProperty(*this, "reserved", 5);
    AddProperty(pReserved);
    pReserved->MakeReadOnly();
}

void MP4DAc3Atom::Read()
{
    ReadFieldsKeepingRest(*this);
}

void MP4DAc3Atom::Dump(uint8_t indent, bool dumpImplicits)
{
    // The unchecked cast holds for indexes 0 to 6, which the constructor fills with bit fields;
    // properties after them must not go through this helper.
    auto field = [this](uint32_t index) { return static_cast<MP4BitfieldProperty*>(GetProperty(index)); };
    // Each format must take its arguments in this order: decimal value, hex width for the "*", the
    // value again for the hex digits, bit count, then the text. The last one is a string for %s or
    // an unsigned for %u, hence the auto parameter.
    auto line = [indent](MP4BitfieldProperty* pField, const char* format, auto text) {
        unsigned long long value = pField->GetValue();
        // Bits rounded up to whole hex digits: 5 bits give (5 + 3) / 4 = 2 digits, 3 bits give 1.
        int hexWidth = std::max(1, (pField->GetNumBits() + 3) / 4);
        globalLog.dump(uint8_t(indent + 1), MP4_LOG_VERBOSE2, format, value, hexWidth, value,
                       unsigned(pField->GetNumBits()), text);
    };

    globalLog.dump(indent, MP4_LOG_VERBOSE2, "type = dac3");

    MP4BitfieldProperty* pFscod = field(0);
    line(pFscod, "fscod = %llu (0x%0*llx) <%u bits> [%s kHz]", TextOf(kSampleRates, pFscod->GetValue()));

    field(1)->Dump(uint8_t(indent + 1), dumpImplicits, 0);

    MP4BitfieldProperty* pBsmod = field(2);
    line(pBsmod, "bsmod = %llu (0x%0*llx) <%u bits> [%s]", TextOf(kServices, pBsmod->GetValue()));

    MP4BitfieldProperty* pAcmod = field(3);
    line(pAcmod, "acmod = %llu (0x%0*llx) <%u bits> [%s]", TextOf(kCodingModes, pAcmod->GetValue()));

    MP4BitfieldProperty* pLfeon = field(4);
    line(pLfeon, "lfeon = %llu (0x%0*llx) <%u bits> [%s]", pLfeon->GetValue() ? "ENABLED" : "DISABLED");

    MP4BitfieldProperty* pRate = field(5);
    uint64_t code = pRate->GetValue();
    // Code 14 gives 384; codes 19 to 31 have no entry and print as 0 kbit/s.
    unsigned rate = code < std::size(kBitRates) ? kBitRates[code] : 0;
    line(pRate, "bit_rate_code = %llu (0x%0*llx) <%u bits> [%u kbit/s]", rate);

    field(6)->Dump(uint8_t(indent + 1), dumpImplicits, 0);

    // Anything kept after the three bytes prints as any field does.
    for (uint32_t i = 7; i < GetNumberOfProperties(); i++)
        GetProperty(i)->Dump(uint8_t(indent + 1), dumpImplicits, 0);
}

}  // namespace mp4::impl
