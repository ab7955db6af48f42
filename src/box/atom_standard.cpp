// The box catalogue: the plain boxes, which are nothing but a fixed list of
// fields, a list of expected children, or both. MP4StandardAtom holds those
// without version and flags and marks a type outside the catalogue unknown,
// so that reading keeps its payload as bytes; MP4StandardFullAtom holds the
// full boxes, whose fields follow version and flags.
#include "src/box/atom_standard.h"

#include <cstring>

#include "src/engine/property.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The expected children of "ilst", in declaration order ("\xA9" is the byte
// that begins the iTunes text items); each may appear once, "----" any number
// of times.
// clang-format off
const char* const kItemTypes[] = {
    "\xA9nam", "\xA9" "ART", "\xA9wrt", "\xA9" "alb", "\xA9" "day", "\xA9too", "\xA9" "cmt", "\xA9gen", "trkn",
    "disk",    "gnre",       "cpil",    "tmpo",       "covr",       "aART",    "----",       "pgap",    "tvsh",
    "tvsn",    "tven",       "tvnn",    "tves",       "desc",       "ldes",    "sdes",       "soal",    "soar",
    "soaa",    "sonm",       "soco",    "sosn",       "hdvd",       "\xA9" "enc", "itnu",    "pcst",    "keyw",
    "catg",    "purl",       "egid",    "rtng",       "stik",       "\xA9grp", "\xA9lyr",    "cprt",    "apID",
    "akID",    "sfID",       "cnID",    "atID",       "plID",       "geID",    "cmID",       "xid ",
};
// clang-format on

// Adds the catalogue's fields to a box in file order.
class Fields {
public:
    explicit Fields(MP4Atom& atom) : m_atom(atom) {}

    // A table T of count C: the count field, then the table whose rows it counts.
    MP4TableProperty* Table(const char* countName)
    {
        // The count goes in ahead of the table because fields are laid out in the order they are
        // added. The table is given a pointer to the count, and the caller adds the columns to the
        // returned table, not to the box. For "stts" with 3 rows of two 32-bit columns this gives
        // 4 + 3 * 8 = 28 bytes after version and flags.
        MP4Integer32Property* pCount = new MP4Integer32Property(m_atom, countName);
        m_atom.AddProperty(pCount);
        MP4TableProperty* pTable = new MP4TableProperty(m_atom, "entries", pCount);
        m_atom.AddProperty(pTable);
        return pTable;
    }
    void UInt8(const char* name) { m_atom.AddProperty(new MP4Integer8Property(m_atom, name)); }
    void UInt16(const char* name) { m_atom.AddProperty(new MP4Integer16Property(m_atom, name)); }
    void UInt32(const char* name) { m_atom.AddProperty(new MP4Integer32Property(m_atom, name)); }
    void UInt64(const char* name) { m_atom.AddProperty(new MP4Integer64Property(m_atom, name)); }
    void String(const char* name) { m_atom.AddProperty(new MP4StringProperty(m_atom, name)); }

private:
    MP4Atom& m_atom;
};

}  // namespace

MP4StandardAtom::MP4StandardAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    Fields add(*this);
    // The type becomes an integer so that it can be switched on, and the case labels need the same
    // conversion at compile time. Two rows for one type would therefore fail to compile. The calls
    // within a row run in file order, so swapping two fields changes the layout on disk.
    switch (MP4FourCCToInt(m_type)) {
    case MP4FourCCToInt("bitr"):
        add.UInt32("avgBitrate");
        add.UInt32("maxBitrate");
        break;
    case MP4FourCCToInt("btrt"):
        add.UInt32("bufferSizeDB");
        add.UInt32("avgBitrate");
        add.UInt32("maxBitrate");
        break;
    case MP4FourCCToInt("burl"):
        add.String("base_url");
        break;
    case MP4FourCCToInt("dinf"):
        // The first flag makes a child mandatory, the second limits it to one occurrence; with
        // both set, generating the box creates the child too.
        DeclareChild("dref", true, true);
        break;
    case MP4FourCCToInt("dimm"):
        add.UInt64("bytes");
        break;
    case MP4FourCCToInt("dmax"):
        add.UInt32("milliSecs");
        break;
    case MP4FourCCToInt("dmed"):
        add.UInt64("bytes");
        break;
    case MP4FourCCToInt("drep"):
        add.UInt64("bytes");
        break;
    case MP4FourCCToInt("edts"):
        DeclareChild("elst", true, true);
        break;
    case MP4FourCCToInt("frma"):
        // The four-character code of the format before protection is held as a number: "mp4a"
        // reads as 0x6D703461, most significant byte first.
        add.UInt32("data-format");
        break;
    case MP4FourCCToInt("gmhd"):
        DeclareChild("gmin", true, true);
        DeclareChild("tmcd", false, true);
        DeclareChild("text", false, true);
        break;
    case MP4FourCCToInt("ilst"):
        // No item is mandatory, so a generated "ilst" starts empty. strcmp gives 0 just for
        // "----", which turns the single-occurrence flag off for it.
        for (const char* item : kItemTypes)
            DeclareChild(item, false, std::strcmp(item, "----") != 0);
        break;
    case MP4FourCCToInt("maxr"):
        add.UInt32("granularity");
        add.UInt32("bytes");
        break;
    case MP4FourCCToInt("mdia"):
        DeclareChild("mdhd", true, true);
        DeclareChild("hdlr", true, true);
        DeclareChild("minf", true, true);
        break;
    case MP4FourCCToInt("minf"):
        // Which media header applies depends on the kind of track, so all five are optional and
        // none is generated from this list; the fitting one has to be added separately.
        DeclareChild("vmhd", false, true);
        DeclareChild("smhd", false, true);
        DeclareChild("hmhd", false, true);
        DeclareChild("nmhd", false, true);
        DeclareChild("gmhd", false, true);
        DeclareChild("dinf", true, true);
        DeclareChild("stbl", true, true);
        break;
    case MP4FourCCToInt("moof"):
        DeclareChild("mfhd", true, true);
        DeclareChild("traf");
        break;
    case MP4FourCCToInt("moov"):
        DeclareChild("mvhd", true, true);
        DeclareChild("iods", false, true);
        // Mandatory yet not limited to one, since a movie holds one "trak" per track.
        DeclareChild("trak", true, false);
        DeclareChild("udta");
        DeclareChild("mvex", false, true);
        break;
    case MP4FourCCToInt("mvex"):
        DeclareChild("trex", true, false);
        break;
    case MP4FourCCToInt("nump"):
        add.UInt64("packets");
        break;
    case MP4FourCCToInt("payt"):
        add.UInt32("payloadNumber");
        // Built without the helper, because Fields::String cannot pass the third constructor
        // argument that this string sets.
        AddProperty(new MP4StringProperty(*this, "rtpMap", true));
        break;
    case MP4FourCCToInt("pinf"):
        DeclareChild("frma", true, true);
        break;
    case MP4FourCCToInt("pmax"):
        add.UInt32("bytes");
        break;
    case MP4FourCCToInt("schi"):
        // What belongs here depends on the protection scheme, so no child is mandatory.
        DeclareChild("odkm", false, true);
        DeclareChild("iKMS", false, true);
        DeclareChild("iSFM", false, true);
        break;
    case MP4FourCCToInt("sinf"):
        DeclareChild("frma", true, true);
        DeclareChild("imif", false, true);
        DeclareChild("schm", false, true);
        DeclareChild("schi", false, true);
        break;
    case MP4FourCCToInt("snro"):
        add.UInt32("offset");
        break;
    case MP4FourCCToInt("tims"):
        add.UInt32("timeScale");
        break;
    case MP4FourCCToInt("tmin"):
        add.UInt32("milliSecs");
        break;
    case MP4FourCCToInt("tmax"):
        add.UInt32("milliSecs");
        break;
    case MP4FourCCToInt("traf"):
        DeclareChild("tfhd", true, true);
        DeclareChild("trun");
        break;
    case MP4FourCCToInt("trak"):
        DeclareChild("tkhd", true, true);
        DeclareChild("tref", false, true);
        DeclareChild("edts", false, true);
        DeclareChild("mdia", true, true);
        DeclareChild("udta");
        break;
    case MP4FourCCToInt("tref"):
        // Each kind of reference is optional and appears at most once, so references of one kind
        // to several tracks share one box.
        DeclareChild("chap", false, true);
        DeclareChild("fall", false, true);
        DeclareChild("dpnd", false, true);
        DeclareChild("hint", false, true);
        DeclareChild("ipir", false, true);
        DeclareChild("mpod", false, true);
        DeclareChild("sync", false, true);
        break;
    case MP4FourCCToInt("trpy"):
        add.UInt64("bytes");
        break;
    case MP4FourCCToInt("tpyl"):
        add.UInt64("bytes");
        break;
    case MP4FourCCToInt("tsro"):
        add.UInt32("offset");
        break;
    case MP4FourCCToInt("wave"):
        DeclareChild("esds", true, true);
        break;
    default:
        // A plain box type that is to have named fields needs its own case above; without one it
        // ends here and its fields cannot be reached by name.
        SetUnknownType(true);
        break;
    }
}

MP4StandardFullAtom::MP4StandardFullAtom(MP4File& file, const char* type) : MP4FullAtom(file, type)
{
    // The base class constructor has already run, so version and flags precede everything a row
    // adds, and a row lists only what follows them.
    Fields add(*this);
    switch (MP4FourCCToInt(m_type)) {
    // The braces give pTable a scope of its own; without them the later case labels would jump
    // past its initialisation, which C++ rejects. Offsets take 8 bytes each here, so 3 chunks need
    // 24 bytes of rows against 12 in "stco".
    case MP4FourCCToInt("co64"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        pTable->AddProperty(new MP4Integer64Property(*this, "chunkOffset"));
        break;
    }
    // Each row covers a run of consecutive samples with the same offset: counts of 2 and 5
    // describe samples 1 to 2 and 3 to 7.
    case MP4FourCCToInt("ctts"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleOffset"));
        break;
    }
    case MP4FourCCToInt("esds"):
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x03, 0x03, true, true));
        break;
    case MP4FourCCToInt("hmhd"):
        add.UInt16("maxPduSize");
        add.UInt16("avgPduSize");
        add.UInt32("maxBitRate");
        add.UInt32("avgBitRate");
        add.UInt32("slidingAvgBitRate");
        break;
    case MP4FourCCToInt("iKMS"):
        add.String("kms_URI");
        break;
    case MP4FourCCToInt("iSFM"):
        // The two bit fields make up one byte, 1 + 7 bits, so the 8-bit fields after them start on
        // a byte boundary. The first takes the top bit: 0x80 reads as selective-encryption 1 and
        // reserved 0.
        AddProperty(new MP4BitfieldProperty(*this, "selective-encryption", 1));
        AddProperty(new MP4BitfieldProperty(*this, "reserved", 7));
        add.UInt8("key-indicator-length");
        add.UInt8("IV-length");
        break;
    case MP4FourCCToInt("imif"):
        AddProperty(new MP4DescriptorProperty(*this, "ipmp_desc", 0x0B, 0x0B, true, false));
        break;
    case MP4FourCCToInt("iods"):
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x10, 0x11, true, true));
        break;
    case MP4FourCCToInt("meta"):
        DeclareChild("hdlr", true, true);
        DeclareChild("ilst", true, true);
        break;
    case MP4FourCCToInt("mfhd"):
        add.UInt32("sequenceNumber");
        break;
    case MP4FourCCToInt("odkm"):
        DeclareChild("ohdr", true, true);
        break;
    case MP4FourCCToInt("schm"):
        add.UInt32("scheme_type");
        add.UInt32("scheme_version");
        break;
    case MP4FourCCToInt("smhd"):
        DeclareReserved("reserved", 4);
        break;
    // A 32-bit offset reaches 4294967295; a chunk that starts beyond it can only be listed in
    // "co64".
    case MP4FourCCToInt("stco"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "chunkOffset"));
        break;
    }
    case MP4FourCCToInt("stsh"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "shadowedSampleNumber"));
        pTable->AddProperty(new MP4Integer32Property(*this, "syncSampleNumber"));
        break;
    }
    case MP4FourCCToInt("stss"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        // Only sync samples are listed, by a number that counts from 1: rows of 1, 31 and 61 mean
        // a sync sample every 30 samples.
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleNumber"));
        break;
    }
    case MP4FourCCToInt("stts"): {
        MP4TableProperty* pTable = add.Table("entryCount");
        // Durations are stored as runs: a row with sampleCount 100 and sampleDelta 1024 gives 100
        // samples of 1024 ticks each, 102400 ticks in all.
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleDelta"));
        break;
    }
    case MP4FourCCToInt("trex"):
        // The defaults apply to one track's samples in movie fragments, wherever the fragment's
        // own boxes leave a value out.
        add.UInt32("trackId");
        add.UInt32("defaultSampleDesriptionIndex");
        add.UInt32("defaultSampleDuration");
        add.UInt32("defaultSampleSize");
        add.UInt32("defaultSampleFlags");
        break;
    default:
        // Only the types of this catalogue are registered for this class;
        // any other keeps its payload after version and flags as bytes.
        SetUnknownType(true);
        break;
    }
}

}  // namespace mp4::impl
