/*
 * Walks a WAV file's chunk headers without reading the sample data. The outer function checks the
 * 12-byte RIFF header against the real file length, then the chunk walk checks each length against
 * the space left.
 */
#include "sound/WaveFile.h"
#include "core/Types.h"

#include <cstdio>
#include <cstring>

static u32 Le32(const u8* p)
{
    return (u32)p[0] | (u32)p[1] << 8 | (u32)p[2] << 16 | (u32)p[3] << 24;
}

// The chunks from the file's position up to end (the end of the RIFF data).
static bool ChunksValid(FILE* file, u64 end)
{
    bool format = false;
    for (u64 at = 12; at + 8 <= end;)
    {
        u8 head[8];
        if (fread(head, 1, 8, file) != 8)
            return false;
        u64 size = Le32(head + 4);
        // The loop condition keeps this subtraction from wrapping. With end 144, a 16-byte "fmt "
        // at 12 leads to at 36, where "data" may claim up to 100 bytes.
        if (size > end - at - 8)
            return false;
        if (memcmp(head, "fmt ", 4) == 0)
        {
            if (size < 16)
                return false;
            format = true;
        }
        else if (memcmp(head, "data", 4) == 0)
        {
            return format;
        }
        // An odd size is followed by one pad byte: 5 bytes of data take up 6.
        at += 8 + size + (size & 1);
        if (fseek(file, (long)at, SEEK_SET) != 0)
            return false;
    }
    return false;
}

bool Sound_WaveChunksValid(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    bool valid = false;
    u8 head[12];
    if (fseek(file, 0, SEEK_END) == 0)
    {
        long length = ftell(file);
        if (length >= 12 && fseek(file, 0, SEEK_SET) == 0 && fread(head, 1, 12, file) == 12 &&
            memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0)
        {
            u64 riff = Le32(head + 4);
            valid = riff >= 4 && riff <= (u64)length - 8 && ChunksValid(file, riff + 8);
        }
    }
    fclose(file);
    return valid;
}
