/*
 * Archives: objects that move bytes between memory and a stream through one
 * virtual Serialize(data, size), reading or writing by their flags.
 *
 * Values never travel as machine words: the value routines below send every
 * 32-bit integer and float as four one-byte calls, most significant byte first,
 * so streams are big-endian on every processor, and reading and writing run the
 * same call sequence. A string is a big-endian u32 length and that many bytes.
 *
 * FByteReader reads a byte array it borrows and never reads outside it: a
 * request for more than remains delivers what remains and marks the archive
 * overrun, after which it delivers nothing. A string length beyond what the
 * stream still holds is refused the same way. Loaders check Overrun() once
 * they are done. FByteWriter appends to a byte array it borrows.
 */
#pragma once
#include "core/GTemplate.h"

struct FArchive
{
    u8 m_bIsReader : 1;  // the archive delivers bytes into memory
    u8 m_bIsWriter : 1;  // the archive takes bytes from memory
    u8 m_bOverrun : 1;   // a read asked for more than the stream holds; nothing more is read

    virtual ~FArchive() {}
    // Moves size bytes between data and the stream.
    virtual void Serialize(void* data, u32 size) = 0;
    // A hint of one value that archives may act on; none here does.
    virtual void Hint(u32 value) {}
    // Stream position, or -1 when the archive has none.
    virtual s32 Tell() { return -1; }
    // Stream size, or -1 when the archive has none.
    virtual s32 TotalSize() { return -1; }
    virtual bool AtEnd() { return Tell() == TotalSize(); }
    // Copies src (a reader) into this writer: src's whole size, read from its position on;
    // bytes src cannot deliver go out as zeros.
    virtual void CopyFrom(FArchive& src);

    bool Overrun() const { return m_bOverrun; }
    // Bytes the stream still holds behind the position; only for archives that have a size.
    u32 Remaining();

    // A 4-byte integer or float, most significant byte first.
    template <class T>
    static void SerializeBE32(FArchive& a, T& value)
    {
        static_assert(sizeof(T) == 4, "SerializeBE32 moves 4-byte values");
        u8* bytes = (u8*)&value;
        for (int i = 0; i < 4; i++)
            a.Serialize(bytes + (kLittleEndian ? 3 - i : i), 1);
    }
    // count bytes, one call each.
    static void SerializeBytes(FArchive& a, void* data, u32 count);
    // u32 length, then the characters; a length beyond the stream is refused (overrun, s empty).
    static void SerializeString(FArchive& a, GString& s);

protected:
    FArchive(bool reader, bool writer) : m_bIsReader(reader), m_bIsWriter(writer), m_bOverrun(0) {}

private:
    static constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
};

// Reads a byte array that outlives it; the position starts at 0.
struct FByteReader : FArchive
{
    GArray<u8>* bytes;  // the array read, borrowed
    u32 position;       // index of the next byte to read

    explicit FByteReader(GArray<u8>& source) : FArchive(true, false), bytes(&source), position(0) {}
    ~FByteReader() override {}
    void Serialize(void* data, u32 size) override;
    s32 Tell() override { return (s32)position; }
    s32 TotalSize() override { return (s32)bytes->Size(); }
    // Resizes the array to src's whole size and reads src into it from src's position on;
    // bytes src cannot deliver stay as they were (zero where the array grew). The position stays.
    void CopyFrom(FArchive& src) override;
};

// The next four bytes of reader as a big-endian u32; 0 past the end, where Overrun() turns true.
inline u32 F_ReadBE32(FByteReader& reader)
{
    u32 value = 0;
    FArchive::SerializeBE32(reader, value);
    return value;
}

// Appends every byte it is given to a byte array that outlives it.
struct FByteWriter : FArchive
{
    GArray<u8>* bytes;  // the array written, borrowed

    explicit FByteWriter(GArray<u8>& target) : FArchive(false, true), bytes(&target) {}
    ~FByteWriter() override {}
    void Serialize(void* data, u32 size) override;
    s32 Tell() override { return (s32)bytes->Size(); }
    s32 TotalSize() override { return (s32)bytes->Size(); }
};
