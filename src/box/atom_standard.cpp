// MP4StandardAtom: the plain boxes, which are nothing but a fixed list of
// fields, a list of expected children, or both. A type outside the catalogue
// is marked unknown, so that reading keeps its payload as bytes.
#include "src/box/atom_standard.h"
#include "src/impl.h"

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

    switch (MP4FourCCToInt(m_type)) {
    case MP4FourCCToInt("bitr"):
        u32("avgBitrate");
        u32("maxBitrate");
        break;
    case MP4FourCCToInt("btrt"):
        u32("bufferSizeDB");
        u32("avgBitrate");
        u32("maxBitrate");
        break;
    case MP4FourCCToInt("burl"):
        cstring("base_url");
        break;
    case MP4FourCCToInt("co64"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer64Property(*this, "chunkOffset"));
        break;
    }
    case MP4FourCCToInt("ctts"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleOffset"));
        break;
    }
    case MP4FourCCToInt("dinf"):
        DeclareChild("dref", true, true);
        break;
    case MP4FourCCToInt("dimm"):
        u64("bytes");
        break;
    case MP4FourCCToInt("dmax"):
        u32("milliSecs");
        break;
    case MP4FourCCToInt("dmed"):
        u64("bytes");
        break;
    case MP4FourCCToInt("drep"):
        u64("bytes");
        break;
    case MP4FourCCToInt("edts"):
        DeclareChild("elst", true, true);
        break;
    case MP4FourCCToInt("esds"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x03, 0x03, true, true));
        break;
    case MP4FourCCToInt("frma"):
        u32("data-format");
        break;
    case MP4FourCCToInt("gmhd"):
        DeclareChild("gmin", true, true);
        DeclareChild("tmcd", false, true);
        DeclareChild("text", false, true);
        break;
    case MP4FourCCToInt("hmhd"):
        DeclareVersionFlags();
        u16("maxPduSize");
        u16("avgPduSize");
        u32("maxBitRate");
        u32("avgBitRate");
        u32("slidingAvgBitRate");
        break;
    case MP4FourCCToInt("iKMS"):
        DeclareVersionFlags();
        cstring("kms_URI");
        break;
    case MP4FourCCToInt("iSFM"):
        DeclareVersionFlags();
        AddProperty(new MP4BitfieldProperty(*this, "selective-encryption", 1));
        AddProperty(new MP4BitfieldProperty(*this, "reserved", 7));
        u8("key-indicator-length");
        u8("IV-length");
        break;
    case MP4FourCCToInt("ilst"):
        for (const char* item : kItemTypes)
            DeclareChild(item, false, std::strcmp(item, "----") != 0);
        break;
    case MP4FourCCToInt("imif"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, "ipmp_desc", 0x0B, 0x0B, true, false));
        break;
    case MP4FourCCToInt("iods"):
        DeclareVersionFlags();
        AddProperty(new MP4DescriptorProperty(*this, nullptr, 0x10, 0x11, true, true));
        break;
    case MP4FourCCToInt("maxr"):
        u32("granularity");
        u32("bytes");
        break;
    case MP4FourCCToInt("mdia"):
        DeclareChild("mdhd", true, true);
        DeclareChild("hdlr", true, true);
        DeclareChild("minf", true, true);
        break;
    case MP4FourCCToInt("meta"):
        DeclareVersionFlags();
        DeclareChild("hdlr", true, true);
        DeclareChild("ilst", true, true);
        break;
    case MP4FourCCToInt("mfhd"):
        DeclareVersionFlags();
        u32("sequenceNumber");
        break;
    case MP4FourCCToInt("minf"):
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
        DeclareChild("trak", true, false);
        DeclareChild("udta");
        DeclareChild("mvex", false, true);
        break;
    case MP4FourCCToInt("mvex"):
        DeclareChild("trex", true, false);
        break;
    case MP4FourCCToInt("nmhd"):
        DeclareVersionFlags();
        break;
    case MP4FourCCToInt("nump"):
        u64("packets");
        break;
    case MP4FourCCToInt("odkm"):
        DeclareVersionFlags();
        DeclareChild("ohdr", true, true);
        break;
    case MP4FourCCToInt("payt"):
        u32("payloadNumber");
        AddProperty(new MP4StringProperty(*this, "rtpMap", true));
        break;
    case MP4FourCCToInt("pinf"):
        DeclareChild("frma", true, true);
        break;
    case MP4FourCCToInt("pmax"):
        u32("bytes");
        break;
    case MP4FourCCToInt("schi"):
        DeclareChild("odkm", false, true);
        DeclareChild("iKMS", false, true);
        DeclareChild("iSFM", false, true);
        break;
    case MP4FourCCToInt("schm"):
        DeclareVersionFlags();
        u32("scheme_type");
        u32("scheme_version");
        break;
    case MP4FourCCToInt("sinf"):
        DeclareChild("frma", true, true);
        DeclareChild("imif", false, true);
        DeclareChild("schm", false, true);
        DeclareChild("schi", false, true);
        break;
    case MP4FourCCToInt("smhd"):
        DeclareVersionFlags();
        DeclareReserved("reserved", 4);
        break;
    case MP4FourCCToInt("snro"):
        u32("offset");
        break;
    case MP4FourCCToInt("stco"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "chunkOffset"));
        break;
    }
    case MP4FourCCToInt("stsh"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "shadowedSampleNumber"));
        pTable->AddProperty(new MP4Integer32Property(*this, "syncSampleNumber"));
        break;
    }
    case MP4FourCCToInt("stss"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleNumber"));
        break;
    }
    case MP4FourCCToInt("stts"): {
        DeclareVersionFlags();
        MP4TableProperty* pTable = table("entryCount");
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleCount"));
        pTable->AddProperty(new MP4Integer32Property(*this, "sampleDelta"));
        break;
    }
    case MP4FourCCToInt("tims"):
        u32("timeScale");
        break;
    case MP4FourCCToInt("tmin"):
        u32("milliSecs");
        break;
    case MP4FourCCToInt("tmax"):
        u32("milliSecs");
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
        DeclareChild("chap", false, true);
        DeclareChild("fall", false, true);
        DeclareChild("dpnd", false, true);
        DeclareChild("hint", false, true);
        DeclareChild("ipir", false, true);
        DeclareChild("mpod", false, true);
        DeclareChild("sync", false, true);
        break;
    case MP4FourCCToInt("trex"):
        DeclareVersionFlags();
        u32("trackId");
        u32("defaultSampleDesriptionIndex");
        u32("defaultSampleDuration");
        u32("defaultSampleSize");
        u32("defaultSampleFlags");
        break;
    case MP4FourCCToInt("trpy"):
        u64("bytes");
        break;
    case MP4FourCCToInt("tpyl"):
        u64("bytes");
        break;
    case MP4FourCCToInt("tsro"):
        u32("offset");
        break;
    case MP4FourCCToInt("wave"):
        DeclareChild("esds", true, true);
        break;
    default:
        SetUnknownType(true);
        break;
    }
}

}  // namespace mp4::impl
