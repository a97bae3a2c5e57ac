/*
 * Implements the shared archive routines and the byte-array reader and writer. Strings and
 * whole-archive copies are built on the virtual Serialize, so they work with any archive kind. A
 * failed read is not reported by a return value but kept in m_bOverrun, which stays set and turns
 * the reader's later reads into no-ops.
 */
#include "core/GArchive.h"

#include <cstring>

u32 FArchive::Remaining()
{
    s32 total = TotalSize();
    // A position of -1 (none) counts as the start.
    s32 at = Tell() > 0 ? Tell() : 0;
    G_ASSERT(total >= 0);
    return total > at ? (u32)(total - at) : 0;
}

// The whole size of src, which must have one.
static u32 WholeSize(FArchive& src)
{
    s32 total = src.TotalSize();
    G_ASSERT(total >= 0);
    return (u32)total;
}

void FArchive::CopyFrom(FArchive& src)
{
    G_ASSERT(src.m_bIsReader && m_bIsWriter);
    u32 n = WholeSize(src);
    if (n == 0)
        return;
    GArray<u8> temporary;
    temporary.Resize(n);
    memset(temporary.data, 0, n);
    src.Serialize(temporary.data, n);
    Serialize(temporary.data, n);
}

void FArchive::SerializeBytes(FArchive& a, void* data, u32 count)
{
    for (u32 i = 0; i < count; i++)
        a.Serialize((u8*)data + i, 1);
}

// Whether a string of length bytes can still come from reader a.
static bool StreamHolds(FArchive& a, u32 length)
{
    if (length == 0xFFFFFFFF)
        return false;
    // Without a position or size the length cannot be checked, so it is accepted.
    if (a.Tell() < 0 || a.TotalSize() < 0)
        return true;
    return length <= a.Remaining();
}

void FArchive::SerializeString(FArchive& a, GString& s)
{
    u32 length = s.Size();
    SerializeBE32(a, length);
    if (a.m_bIsWriter)
    {
        SerializeBytes(a, s.data, length);
        return;
    }
    // An overrun while reading the length leaves it incomplete, so it must not size the string.
    if (a.m_bOverrun || !StreamHolds(a, length))
    {
        a.m_bOverrun = 1;
        s.Resize(0);
        return;
    }
    s.Resize(length);
    SerializeBytes(a, s.data, length);
}

void FByteReader::Serialize(void* data, u32 size)
{
    if (m_bOverrun)
        return;
    u32 count = bytes->Size();
    // CopyFrom can shrink the array below position; the test keeps the unsigned subtraction from
    // wrapping.
    u32 remaining = position < count ? count - position : 0;
    u32 n = size < remaining ? size : remaining;
    if (n < size)
        m_bOverrun = 1;
    if (n == 0)
        return;
    memcpy(data, bytes->data + position, n);
    position += n;
}

void FByteReader::CopyFrom(FArchive& src)
{
    G_ASSERT(src.m_bIsReader);
    u32 n = WholeSize(src), kept = bytes->Size();
    bytes->Resize(n);
    if (n > kept)
        memset(bytes->data + kept, 0, n - kept);
    if (n > 0)
        src.Serialize(bytes->data, n);
}

void FByteWriter::Serialize(void* data, u32 size)
{
    u32 count = bytes->Size();
    // Resize alone would allocate the exact size at each append. Reserving at least double keeps
    // copying rare: a full 8-byte block given one more byte grows to 16.
    if (bytes->capacity < count + size)
        bytes->Reserve(count + size > 2 * bytes->capacity ? count + size : 2 * bytes->capacity);
    bytes->Resize(count + size);
    if (size > 0)
        memcpy(bytes->data + count, data, size);
}
