// The byte-array archive and its value routines. The input is the stream;
// its bytes, taken in turn, also pick the value of each step. The reader must
// stay inside the array, and every value read whole must write back, through
// the writing archive, as exactly the bytes it was read from.
#include "tests/fuzz/FuzzHarness.h"
#include "core/GArchive.h"
#include "render/GameMesh.h"

#include <cstring>

// Reads one value at the reader's position into writer as well; op picks it.
static void Fuzz_Value(FByteReader& reader, FByteWriter& writer, u8 op)
{
    switch (op % 6)
    {
    case 0: { u32 v = F_ReadBE32(reader); if (!reader.Overrun()) FArchive::SerializeBE32(writer, v); break; }
    case 1: { float v = 0; FArchive::SerializeBE32(reader, v); if (!reader.Overrun()) FArchive::SerializeBE32(writer, v); break; }
    case 2: { GString s; FArchive::SerializeString(reader, s); if (!reader.Overrun()) FArchive::SerializeString(writer, s); break; }
    case 3: { SMeshVertex v; SMeshVertex::Serialize(reader, v); if (!reader.Overrun()) SMeshVertex::Serialize(writer, v); break; }
    case 4: { GSkinVertex s; GSkinVertex::Serialize(reader, s); if (!reader.Overrun()) GSkinVertex::Serialize(writer, s); break; }
    default:
    {
        u8 raw[64];
        u32 n = op >> 2;
        FArchive::SerializeBytes(reader, raw, n);
        if (!reader.Overrun())
            FArchive::SerializeBytes(writer, raw, n);
        break;
    }
    }
}

static void Fuzz_Stream(const uint8_t* data, size_t size)
{
    GArray<u8> bytes;
    bytes.Resize((u32)size);
    if (size)
        memcpy(bytes.data, data, size);
    FByteReader reader(bytes);
    for (size_t i = 0; i < size + 1 && !reader.Overrun(); i++)
    {
        u32 start = reader.position;
        GArray<u8> written;
        FByteWriter writer(written);
        Fuzz_Value(reader, writer, data[i % size]);
        G_ASSERT(reader.position <= bytes.Size() && reader.Tell() <= reader.TotalSize());
        if (reader.Overrun())
            break;
        G_ASSERT(written.Size() == reader.position - start);
        G_ASSERT(written.Size() == 0 || memcmp(written.data, data + start, written.Size()) == 0);
    }

    // A reader copied from another holds the bytes from the source's position on.
    if (size == 0)
        return;
    GArray<u8> copy;
    FByteReader source(bytes);
    source.position = data[0] % size;
    FByteReader target(copy);
    target.CopyFrom(source);
    G_ASSERT(copy.Size() == size);
    G_ASSERT(memcmp(copy.data, data + data[0] % size, size - data[0] % size) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Fuzz_Read([&] { Fuzz_Stream(data, size); });
    return 0;
}
