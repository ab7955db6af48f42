// Helpers of the ISMA and 3GPP rewriting tests (the log capture and fixture
// copies are those of tests/support): ffmpeg and ffprobe as oracles, and an
// independent walk over MPEG-4 descriptor bytes (tag, expandable length,
// payload), so that what we write is checked by something other than our
// own descriptor reader.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "src/engine/file.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vantrel::test::isma {

// ffmpeg's MD5 of every packet of the streams picked by `map` ("0:v",
// "0:a"), copied as stored, header lines left out; with ignoreEditList the
// tables are read without the edit lists.
inline std::string packetSums(const std::string& path, const std::string& map, bool ignoreEditList = false)
{
    return packetSumLines(path, {map}, ignoreEditList);
}

// One format field or tag as ffprobe reports it ("major_brand").
inline std::string probeFormatTag(const std::string& path, const std::string& tag)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag, "-of",
                           "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The codec types of the streams ffprobe finds, one per stream ("video").
inline std::vector<std::string> probeCodecTypes(const std::string& path)
{
    CommandResult r = run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                           "default=noprint_wrappers=1:nokey=1", path});
    EXPECT_EQ(r.exitCode, 0) << path << ": " << r.err;
    std::vector<std::string> types;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line))
        if (!line.empty())
            types.push_back(line);
    return types;
}

// Base64 (RFC 4648, with padding) decoded here rather than by the library.
inline std::vector<uint8_t> decodeBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        size_t v = alphabet.find(c);
        if (v == std::string::npos) {
            ADD_FAILURE() << "not base64: " << text;
            return {};
        }
        group = (group << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(group >> bits));
        }
    }
    return out;
}

// One descriptor as the independent walk sees it.
struct WalkedDescriptor {
    uint8_t tag = 0;
    size_t offset = 0;      // of the tag byte
    size_t dataOffset = 0;  // of the first payload byte
    size_t size = 0;        // payload bytes
};

// Tag and expandable length at `offset`; false when they run past `end`.
inline bool readDescriptorHeader(const std::vector<uint8_t>& bytes, size_t offset, size_t end,
                                 WalkedDescriptor& d)
{
    if (offset >= end)
        return false;
    d.tag = bytes[offset];
    d.offset = offset;
    size_t p = offset + 1;
    size_t size = 0;
    for (int i = 0; i < 4; i++) {
        if (p >= end)
            return false;
        uint8_t b = bytes[p++];
        size = (size << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    d.dataOffset = p;
    d.size = size;
    return p + size <= end;
}

// The value of `url` when it begins with `prefix`, else a failure.
inline std::string afterPrefix(const std::string& url, const std::string& prefix)
{
    if (url.compare(0, prefix.size(), prefix) != 0) {
        ADD_FAILURE() << "\"" << url << "\" does not begin with \"" << prefix << "\"";
        return {};
    }
    return url.substr(prefix.size());
}

// The ISMA initial object descriptor (tag 0x02) as the independent walk reads
// it: the profile levels and, per ES descriptor inside, its id, the URL it
// carries and its decoder configuration's object type, stream type, buffer
// size and decoder-specific bytes.
struct WalkedEsd {
    uint16_t esId = 0;
    std::string url;
    uint8_t objectType = 0;
    uint8_t streamType = 0;
    uint32_t bufferSize = 0;
    std::vector<uint8_t> decoderConfig;
    uint8_t slPredefined = 0xFF;
};

// An ES descriptor's payload (tag 0x03) starting at d.
inline WalkedEsd walkEsd(const std::vector<uint8_t>& bytes, const WalkedDescriptor& d)
{
    WalkedEsd esd;
    size_t p = d.dataOffset;
    size_t end = d.dataOffset + d.size;
    EXPECT_GE(d.size, 3u);
    esd.esId = uint16_t(bytes[p] << 8 | bytes[p + 1]);
    uint8_t flags = bytes[p + 2];
    p += 3;
    if (flags & 0x80)
        p += 2;  // dependsOn_ES_ID
    if (flags & 0x40) {
        uint8_t n = bytes[p++];
        esd.url.assign(reinterpret_cast<const char*>(&bytes[p]), n);
        p += n;
    }
    if (flags & 0x20)
        p += 2;  // OCR_ES_Id
    while (p < end) {
        WalkedDescriptor inner;
        if (!readDescriptorHeader(bytes, p, end, inner)) {
            ADD_FAILURE() << "descriptor inside the ES descriptor runs past it at " << p;
            break;
        }
        if (inner.tag == 0x04) {
            size_t q = inner.dataOffset;
            esd.objectType = bytes[q];
            esd.streamType = bytes[q + 1] >> 2;
            esd.bufferSize = uint32_t(bytes[q + 2]) << 16 | uint32_t(bytes[q + 3]) << 8 | bytes[q + 4];
            WalkedDescriptor info;
            size_t infoAt = q + 13;
            if (infoAt < inner.dataOffset + inner.size &&
                readDescriptorHeader(bytes, infoAt, inner.dataOffset + inner.size, info) && info.tag == 0x05)
                esd.decoderConfig.assign(bytes.begin() + long(info.dataOffset),
                                         bytes.begin() + long(info.dataOffset + info.size));
        } else if (inner.tag == 0x06) {
            esd.slPredefined = bytes[inner.dataOffset];
        }
        p = inner.dataOffset + inner.size;
    }
    EXPECT_EQ(p, end) << "ES descriptor contents do not add up to its length";
    return esd;
}

struct WalkedIod {
    uint8_t tag = 0;
    uint16_t objectDescriptorId = 0;
    uint8_t odProfile = 0, sceneProfile = 0, audioProfile = 0, visualProfile = 0, graphicsProfile = 0;
    std::vector<WalkedEsd> esds;
};

inline WalkedIod walkIod(const std::vector<uint8_t>& bytes)
{
    WalkedIod iod;
    WalkedDescriptor d;
    if (!readDescriptorHeader(bytes, 0, bytes.size(), d)) {
        ADD_FAILURE() << "IOD header runs past its bytes: " << hex(bytes);
        return iod;
    }
    EXPECT_EQ(d.dataOffset + d.size, bytes.size()) << "IOD length does not cover its bytes exactly";
    iod.tag = d.tag;
    size_t p = d.dataOffset;
    uint16_t head = uint16_t(bytes[p] << 8 | bytes[p + 1]);
    iod.objectDescriptorId = head >> 6;
    EXPECT_EQ(head & 0x20, 0) << "URL flag of the IOD";
    p += 2;
    iod.odProfile = bytes[p++];
    iod.sceneProfile = bytes[p++];
    iod.audioProfile = bytes[p++];
    iod.visualProfile = bytes[p++];
    iod.graphicsProfile = bytes[p++];
    size_t end = d.dataOffset + d.size;
    while (p < end) {
        WalkedDescriptor inner;
        if (!readDescriptorHeader(bytes, p, end, inner)) {
            ADD_FAILURE() << "descriptor inside the IOD runs past it at " << p;
            break;
        }
        EXPECT_EQ(inner.tag, 0x03);
        iod.esds.push_back(walkEsd(bytes, inner));
        p = inner.dataOffset + inner.size;
    }
    return iod;
}

// An OD update command (tag 0x01): per object descriptor inside, its id and
// the payload of what it carries (ES_ID_Refs or whole ES descriptors).
struct WalkedOd {
    uint16_t id = 0;
    std::vector<WalkedDescriptor> contents;
};

inline std::vector<WalkedOd> walkODUpdate(const std::vector<uint8_t>& bytes)
{
    std::vector<WalkedOd> ods;
    WalkedDescriptor command;
    if (!readDescriptorHeader(bytes, 0, bytes.size(), command)) {
        ADD_FAILURE() << "OD update header runs past its bytes: " << hex(bytes);
        return ods;
    }
    EXPECT_EQ(command.tag, 0x01);
    EXPECT_EQ(command.dataOffset + command.size, bytes.size());
    size_t p = command.dataOffset;
    size_t end = command.dataOffset + command.size;
    while (p < end) {
        WalkedDescriptor od;
        if (!readDescriptorHeader(bytes, p, end, od)) {
            ADD_FAILURE() << "object descriptor runs past the command at " << p;
            break;
        }
        WalkedOd walked;
        walked.id = uint16_t((bytes[od.dataOffset] << 8 | bytes[od.dataOffset + 1]) >> 6);
        size_t q = od.dataOffset + 2;
        size_t odEnd = od.dataOffset + od.size;
        while (q < odEnd) {
            WalkedDescriptor inner;
            if (!readDescriptorHeader(bytes, q, odEnd, inner)) {
                ADD_FAILURE() << "descriptor runs past its object descriptor at " << q;
                break;
            }
            walked.contents.push_back(inner);
            q = inner.dataOffset + inner.size;
        }
        ods.push_back(walked);
        p = od.dataOffset + od.size;
    }
    return ods;
}

// The IOD bytes of an SDP text's mpeg4-iod line.
inline std::vector<uint8_t> iodOfSdp(const std::string& sdp)
{
    const std::string prefix = "a=mpeg4-iod: \"data:application/mpeg4-iod;base64,";
    size_t at = sdp.find(prefix);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no mpeg4-iod line in: " << sdp;
        return {};
    }
    size_t start = at + prefix.size();
    size_t quote = sdp.find('"', start);
    return decodeBase64(sdp.substr(start, quote - start));
}

}  // namespace vantrel::test::isma
