#include "sound/OggPages.h"
#include "core/GArray.h"
#include "core/Types.h"

#include <cstring>

namespace
{

const u32 kHeaderBytes = 27;  // capture pattern to segment count
const u8 kContinued = 0x01, kFirst = 0x02, kLast = 0x04;

// One logical stream of the current link, as its last page left it.
struct SOggStream
{
    u32 serial;     // the stream's serial number
    u32 next;       // the sequence number its next page must carry
    bool ended;     // its EOS page has been read
    bool inPacket;  // its last page ended inside a packet
    s64 granule;    // its last granule position other than -1, or -1
};

u32 Crc(const u8* bytes, u32 n, u32 crc)
{
    static u32 table[256];
    static bool made = false;
    if (!made)
    {
        for (u32 i = 0; i < 256; i++)
        {
            u32 r = i << 24;
            for (int k = 0; k < 8; k++)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            table[i] = r;
        }
        made = true;
    }
    for (u32 i = 0; i < n; i++)
        crc = (crc << 8) ^ table[((crc >> 24) & 0xFF) ^ bytes[i]];
    return crc;
}

u32 Le32(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// The pages of one file, read one after another.
struct SOggScan
{
    GArray<SOggStream> link;  // the streams of the current link
    bool linkStarted;         // a page other than a BOS page has been read in this link

    SOggScan() : linkStarted(false) {}

    SOggStream* Find(u32 serial)
    {
        for (u32 i = 0; i < link.Size(); i++)
            if (link[i].serial == serial)
                return &link[i];
        return nullptr;
    }

    bool AllEnded() const
    {
        for (u32 i = 0; i < link.Size(); i++)
            if (!link[i].ended)
                return false;
        return true;
    }

    // A BOS page: opens a stream, in the link's first pages or as a new link.
    bool Begin(u8 flags, u32 serial, u32 sequence, s64 granule, bool inPacket)
    {
        if (flags & kContinued)
            return false;
        if (linkStarted)
        {
            if (!AllEnded())
                return false;
            link.Resize(0);
            linkStarted = false;
        }
        if (Find(serial))
            return false;
        link.Insert(link.Size(), {serial, sequence + 1, (flags & kLast) != 0, inPacket, granule});
        return !((flags & kLast) && inPacket);
    }

    // Any other page: goes on with its stream.
    bool GoOn(u8 flags, u32 serial, u32 sequence, s64 granule, bool inPacket, bool hasSegments)
    {
        linkStarted = true;
        SOggStream* s = Find(serial);
        if (!s || s->ended || sequence != s->next || ((flags & kContinued) != 0) != s->inPacket)
            return false;
        if (granule != -1 && s->granule != -1 && granule < s->granule)
            return false;
        s->next = sequence + 1;
        if (hasSegments)
            s->inPacket = inPacket;
        if (granule != -1)
            s->granule = granule;
        s->ended = (flags & kLast) != 0;
        return !(s->ended && s->inPacket);
    }
};

}  // namespace

bool Sound_OggPagesValid(FILE* file)
{
    static u8 page[kHeaderBytes + 255 + 255 * 255];
    SOggScan scan;
    bool any = false;
    for (;;)
    {
        size_t got = fread(page, 1, kHeaderBytes, file);
        if (got == 0 && feof(file))
            return any;
        if (got != kHeaderBytes || memcmp(page, "OggS", 4) != 0 || page[4] != 0 ||
            (page[5] & ~(kContinued | kFirst | kLast)) != 0)
            return false;
        u32 segments = page[26];
        if (fread(page + kHeaderBytes, 1, segments, file) != segments)
            return false;
        u32 body = 0;
        for (u32 i = 0; i < segments; i++)
            body += page[kHeaderBytes + i];
        u32 total = kHeaderBytes + segments + body;
        if (fread(page + kHeaderBytes + segments, 1, body, file) != body)
            return false;
        u32 stored = Le32(page + 22);
        memset(page + 22, 0, 4);
        if (Crc(page, total, 0) != stored)
            return false;

        u8 flags = page[5];
        s64 granule = (s64)((u64)Le32(page + 6) | (u64)Le32(page + 10) << 32);
        u32 serial = Le32(page + 14), sequence = Le32(page + 18);
        bool inPacket = segments > 0 && page[kHeaderBytes + segments - 1] == 255;
        bool valid = (flags & kFirst) ? scan.Begin(flags, serial, sequence, granule, inPacket)
                                      : scan.GoOn(flags, serial, sequence, granule, inPacket, segments > 0);
        if (!valid)
            return false;
        any = true;
    }
}
