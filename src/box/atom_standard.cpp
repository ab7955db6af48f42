// MP4StandardAtom: the plain boxes, which are nothing but a fixed list of
// fields, a list of expected children, or both. A type outside the catalogue
// is marked unknown, so that reading keeps its payload as bytes.
#include "src/box/atom_standard.h"
#include "src/impl.h"

namespace mp4::impl {

namespace {

constexpr uint32_t FourCC(const char (&type)[5])
{
    return uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 | uint32_t(uint8_t(type[2])) << 8 |
           uint32_t(uint8_t(type[3]));
}

uint32_t TypeCode(const char* type)
{
    char four[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && type[i]; i++)
        four[i] = type[i];
    return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
           uint32_t(uint8_t(four[3]));
}

// The expected children of "ilst", in declaration order ("\xA9" is the byte
// that begins the iTunes text items); each may appear once, "----" any number
// of times.
const char* const kItemTypes[] = {
    "\xA9nam", "\xA9" "ART", "\xA9wrt", "\xA9" "alb", "\xA9" "day", "\xA9too", "\xA9" "cmt", "\xA9gen", "trkn",
    "disk",    "gnre",       "cpil",    "tmpo",       "covr",       "aART",    "----",       "pgap",    "tvsh",
    "tvsn",    "tven",       "tvnn",    "tves",       "desc",       "ldes",    "sdes",       "soal",    "soar",
    "soaa",    "sonm",       "soco",    "sosn",       "hdvd",       "\xA9" "enc", "itnu",    "pcst",    "keyw",
    "catg",    "purl",       "egid",    "rtng",       "stik",       "\xA9grp", "\xA9lyr",    "cprt",    "apID",
    "akID",    "sfID",       "cnID",    "atID",       "plID",       "geID",    "cmID",       "xid ",
};

}  // namespace

MP4StandardAtom::MP4StandardAtom(MP4File& file, const char* type) : MP4Atom(file, type)
{
    // A table T of count C: the count field, then the table whose rows it counts.
    auto table = [this](const char* countName) {
        MP4Integer32Property* pCount = new MP4Integer32Property(*this, countName);
        AddProperty(pCount);
        MP4TableProperty* pTable = new MP4TableProperty(*this, "entries", pCount);
        AddProperty(pTable);
        return pTable;
    };
    auto u8 = [this](const char* name) { AddProperty(new MP4Integer8Property(*this, name)); };
    auto u16 = [this](const char* name) { AddProperty(new MP4Integer16Property(*this, name)); };
    auto u32 = [this](const char* name) { AddProperty(new MP4Integer32Property(*this, name)); };
    auto u64 = [this](const char* name) { AddProperty(new MP4Integer64Property(*this, name)); };
    auto cstring = [this](const char* name) { AddProperty(new MP4StringProperty(*this, name)); };

    switch (TypeCode(m_type)) {
    case FourCC("bitr"):
        u32("avgBitrate");
        u32("maxBitrate");
        break;
    case FourCC("btrt"):
        u32("bufferSizeDB");
        u32("avgBitrate");
        u32("maxBitrate");
        break;
    case FourCC("burl"):
        cstring("base_url");
        break;
    case FourCC("co64"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer64Property(*this, "chunkOffset"));
        break;
    }
    case FourCC("ctts"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleOffset"));
        break;
    }
    case FourCC("dinf"):
        DeclareChild("dref", true, true);
        break;
    case FourCC("dimm"):
        u64("bytes");
        break;
    case FourCC("dmax"):
        u32("milliSecs");
        break;
    case FourCC("dmed"):
        u64("bytes");
        break;
    case FourCC("drep"):
        u64("bytes");
        break;
    case FourCC("edts"):
        DeclareChild("elst", true, true);
        break;
    case FourCC("esds"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x03, 0x03, true, true));
        break;
    case FourCC("frma"):
        u32("data-format");
        break;
    case FourCC("gmhd"):
        DeclareChild("gmin", true, true);
        DeclareChild("tmcd", false, true);
        DeclareChild("text", false, true);
        break;
    case FourCC("hmhd"):
        DeclareVersionFlags();
        u16("maxPduSize");
        u16("avgPduSize");
        u32("maxBitRate");
        u32("avgBitRate");
        u32("slidingAvgBitRate");
        break;
    case FourCC("iKMS"):
        DeclareVersionFlags();
        cstring("kms_URI");
        break;
    case FourCC("iSFM"):
        DeclareVersionFlags();
        AddProperty(new MP4BitfieldProperty(*this, "selective-encryption", 1));
        AddProperty(new MP4BitfieldProperty(*this, "reserved", 7));
        u8("key-indicator-length");
        u8("IV-length");
        break;
    case FourCC("ilst"):
        for (const char* item : kItemTypes)
            DeclareChild(item, false, std::strcmp(item, "----") != 0);
        break;
    case FourCC("imif"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, "ipmp_desc", 0x0B, 0x0B, true, false));
        break;
    case FourCC("iods"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x10, 0x11, true, true));
        break;
    case FourCC("maxr"):
        u32("granularity");
        u32("bytes");
        break;
    case FourCC("mdia"):
        DeclareChild("mdhd", true, true);
        DeclareChild("hdlr", true, true);
        DeclareChild("minf", true, true);
        break;
    case FourCC("meta"):
        DeclareVersionFlags();
        DeclareChild("hdlr", true, true);
        DeclareChild("ilst", true, true);
        break;
    case FourCC("mfhd"):
        DeclareVersionFlags();
        u32("sequenceNumber");
        break;
    case FourCC("minf"):
        DeclareChild("vmhd", false, true);
        DeclareChild("smhd", false, true);
        DeclareChild("hmhd", false, true);
        DeclareChild("nmhd", false, true);
        DeclareChild("gmhd", false, true);
        DeclareChild("dinf", true, true);
        DeclareChild("stbl", true, true);
        break;
    case FourCC("moof"):
        DeclareChild("mfhd", true, true);
        DeclareChild("traf");
        break;
    case FourCC("moov"):
        DeclareChild("mvhd", true, true);
        DeclareChild("iods", false, true);
        DeclareChild("trak", true, false);
        DeclareChild("udta");
        DeclareChild("mvex", false, true);
        break;
    case FourCC("mvex"):
        DeclareChild("trex", true, false);
        break;
    case FourCC("nmhd"):
        DeclareVersionFlags();
        break;
    case FourCC("nump"):
        u64("packets");
        break;
    case FourCC("odkm"):
        DeclareVersionFlags();
        DeclareChild("ohdr", true, true);
        break;
    case FourCC("payt"):
        u32("payloadNumber");
        AddProperty(new MP4StringProperty(*this, "rtpMap", true));
        break;
    case FourCC("pinf"):
        DeclareChild("frma", true, true);
        break;
    case FourCC("pmax"):
        u32("bytes");
        break;
    case FourCC("schi"):
        DeclareChild("odkm", false, true);
        DeclareChild("iKMS", false, true);
        DeclareChild("iSFM", false, true);
        break;
    case FourCC("schm"):
        DeclareVersionFlags();
        u32("scheme_type");
        u32("scheme_version");
        break;
    case FourCC("sinf"):
        DeclareChild("frma", true, true);
        DeclareChild("imif", false, true);
        DeclareChild("schm", false, true);
        DeclareChild("schi", false, true);
        break;
    case FourCC("smhd"):
        DeclareVersionFlags();
        DeclareReserved("reserved", 4);
        break;
    case FourCC("snro"):
        u32("offset");
        break;
    case FourCC("stco"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "chunkOffset"));
        break;
    }
    case FourCC("stsh"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "shadowedSampleNumber"));
        pTable->AddProperty(new MP4Integer32Property(*this, "syncSampleNumber"));
        break;
    }
    case FourCC("stss"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleNumber"));
        break;
    }
    case FourCC("stts"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleDelta"));
        break;
    }
    case FourCC("tims"):
        u32("timeScale");
        break;
    case FourCC("tmin"):
        u32("milliSecs");
        break;
    case FourCC("tmax"):
        u32("milliSecs");
        break;
    case FourCC("traf"):
        DeclareChild("tfhd", true, true);
        DeclareChild("trun");
        break;
    case FourCC("trak"):
        DeclareChild("tkhd", true, true);
        DeclareChild("tref", false, true);
        DeclareChild("edts", false, true);
        DeclareChild("mdia", true, true);
        DeclareChild("udta");
        break;
    case FourCC("tref"):
        DeclareChild("chap", false, true);
        DeclareChild("fall", false, true);
        DeclareChild("dpnd", false, true);
        DeclareChild("hint", false, true);
        DeclareChild("ipir", false, true);
        DeclareChild("mpod", false, true);
        DeclareChild("sync", false, true);
        break;
    case FourCC("trex"):
        DeclareVersionFlags();
        u32("trackId");
        u32("defaultSampleDesriptionIndex");
        u32("defaultSampleDuration");
        u32("defaultSampleSize");
        u32("defaultSampleFlags");
        break;
    case FourCC("trpy"):
        u64("bytes");
        break;
    case FourCC("tpyl"):
        u64("bytes");
        break;
    case FourCC("tsro"):
        u32("offset");
        break;
    case FourCC("wave"):
        DeclareChild("esds", true, true);
        break;
    default:
        SetUnknownType(true);
        break;
    }
}

}  // namespace mp4::impl
