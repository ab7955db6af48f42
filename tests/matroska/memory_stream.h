// An input for the Matroska parser over bytes in memory. It counts the blocks
// it hands out (so tests can see that a reader gives everything back), can be
// told to refuse allocations, and records the reads it serves.
#pragma once

#include "matroska/matroska.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantrel::test {

struct MemoryStream {
    InputStream base;  // first, so the record and the stream share an address
    std::vector<uint8_t> data;
    uint32_t cache = 0x0FFFFFFF;
    bool offerTotalSize = false;
    long liveBlocks = 0;
    long allocations = 0;
    long failAfter = -1;  // allocations allowed before every further one fails
    long hints = 0;       // zero-length readAt calls
    long reads = 0;
    int64_t failReadsAt = -1;  // reads at or after this position fail
    int32_t progressAnswer = 1;

    MemoryStream() { init(); }
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) { init(); }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    InputStream *input() { return &base; }

private:
    static MemoryStream *self(InputStream *cc) { return reinterpret_cast<MemoryStream *>(cc); }

    // Blocks carry their size in front so that reallocate can copy.
    static void *newBlock(MemoryStream *s, uint32_t size) {
        if (s->failAfter >= 0 && s->allocations >= s->failAfter)
            return nullptr;
        ++s->allocations;
        auto *raw = static_cast<uint8_t *>(malloc(size_t{size} + 16));
        if (!raw)
            return nullptr;
        memcpy(raw, &size, sizeof size);
        ++s->liveBlocks;
        return raw + 16;
    }

    void init() {
        base.readAt = [](InputStream *cc, uint64_t pos, void *buffer, int32_t count) -> int32_t {
            MemoryStream *s = self(cc);
            if (count <= 0 || !buffer) {
                ++s->hints;
                return 0;
            }
            ++s->reads;
            if (s->failReadsAt >= 0 && pos >= uint64_t(s->failReadsAt))
                return -1;
            if (pos >= s->data.size())
                return 0;
            uint64_t left = s->data.size() - pos;
            uint32_t n = left < uint64_t(count) ? uint32_t(left) : uint32_t(count);
            memcpy(buffer, s->data.data() + pos, n);
            return int32_t(n);
        };
        base.findId = [](InputStream *cc, uint64_t pos, uint32_t value) -> int64_t {
            MemoryStream *s = self(cc);
            uint32_t acc = 0;
            for (uint64_t i = pos; i < s->data.size(); ++i) {
                acc = (acc << 8) | s->data[i];
                if (i >= pos + 3 && acc == value)
                    return int64_t(i - 3);
            }
            return -1;
        };
        base.cacheSize = [](InputStream *cc) -> uint32_t { return self(cc)->cache; };
        base.errorText = [](InputStream *) -> const char * { return "memory input"; };
        base.allocate = [](InputStream *cc, uint32_t size) -> void * { return newBlock(self(cc), size); };
        base.reallocate = [](InputStream *cc, void *block, uint32_t size) -> void * {
            MemoryStream *s = self(cc);
            if (!block)
                return newBlock(s, size);
            void *grown = newBlock(s, size);
            if (!grown)
                return nullptr;
            uint32_t old;
            memcpy(&old, static_cast<uint8_t *>(block) - 16, sizeof old);
            memcpy(grown, block, old < size ? old : size);
            free(static_cast<uint8_t *>(block) - 16);
            --s->liveBlocks;
            return grown;
        };
        base.release = [](InputStream *cc, void *block) {
            if (!block)
                return;
            free(static_cast<uint8_t *>(block) - 16);
            --self(cc)->liveBlocks;
        };
        base.progress = [](InputStream *cc, uint64_t, uint64_t) -> int32_t { return self(cc)->progressAnswer; };
        base.totalSize = nullptr;
    }

public:
    void setOfferTotalSize(bool offer) {
        offerTotalSize = offer;
        base.totalSize = nullptr;
        if (offer)
            base.totalSize = [](InputStream *cc) -> int64_t { return int64_t(self(cc)->data.size()); };
    }
};

}  // namespace vantrel::test
