/*
 * Checks the byte archives over arrays: a writer appends, a reader walks its array from the start,
 * and the same serialize functions run in both directions. Numbers go out high byte first, strings
 * as a length and their characters. Several tests write values, compare the raw bytes and read
 * them back. Others cover input that ends too early, where the reader keeps an overrun mark, and
 * copies of whole archives, which use up their source and treat a writer's target differently from
 * a reader's.
 */
#include "core/GArchive.h"
#include "render/GameMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

GArray<u8> Bytes(const std::vector<u8>& values)
{
    GArray<u8> bytes;
    for (u8 b : values)
        bytes.Insert(bytes.Size(), b);
    return bytes;
}

std::vector<u8> Contents(const GArray<u8>& bytes)
{
    return std::vector<u8>(bytes.data, bytes.data + bytes.Size());
}

TEST(Archive, ValuesAreBigEndian)
{
    GArray<u8> stream;
    FByteWriter writer(stream);
    float one = 1.0f;
    s32 intOne = 1;
    u32 pattern = 0x12345678;
    FArchive::SerializeBE32(writer, one);
    FArchive::SerializeBE32(writer, intOne);
    FArchive::SerializeBE32(writer, pattern);
    // 1.0f has the bit pattern 0x3F800000, so 0x3F comes first.
    EXPECT_EQ(Contents(stream), (std::vector<u8>{0x3F, 0x80, 0, 0, 0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78}));

    FByteReader reader(stream);
    float f = 0;
    s32 i = 0;
    u32 u = 0;
    FArchive::SerializeBE32(reader, f);
    FArchive::SerializeBE32(reader, i);
    FArchive::SerializeBE32(reader, u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(u, 0x12345678u);
    EXPECT_FALSE(reader.Overrun());
}

TEST(Archive, FlagsOfReaderAndWriter)
{
    GArray<u8> stream;
    FByteReader reader(stream);
    FByteWriter writer(stream);
    EXPECT_TRUE(reader.m_bIsReader);
    EXPECT_FALSE(reader.m_bIsWriter);
    EXPECT_FALSE(writer.m_bIsReader);
    EXPECT_TRUE(writer.m_bIsWriter);
}

struct StringCase
{
    u32 length;
    bool heap;         // the string read holds a heap block
    // Counts the terminating zero: 32 characters need 33 bytes. Strings kept in the local buffer
    // have capacity 0.
    u32 heapCapacity;  // its size
};

class ArchiveStrings : public testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStrings, RoundTripAndStorage)
{
    const StringCase& c = GetParam();
    std::string text;
    for (u32 i = 0; i < c.length; i++)
        text += (char)('a' + i % 26);
    GString written(text.c_str());
    GArray<u8> stream;
    FByteWriter writer(stream);
    FArchive::SerializeString(writer, written);

    // The stream holds a four-byte length, high byte first, then the characters without a
    // terminator: length 100 starts with 0, 0, 0, 100.
    std::vector<u8> expected = {(u8)(c.length >> 24), (u8)(c.length >> 16), (u8)(c.length >> 8), (u8)c.length};
    expected.insert(expected.end(), text.begin(), text.end());
    EXPECT_EQ(Contents(stream), expected);

    FByteReader reader(stream);
    GString read;
    FArchive::SerializeString(reader, read);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(std::string(read.data), text);
    EXPECT_EQ(read.Size(), c.length);
    EXPECT_EQ(read.heap != nullptr, c.heap);
    EXPECT_EQ(read.capacity, c.heapCapacity);
    EXPECT_EQ(read.data, c.heap ? read.heap : read.local);
    EXPECT_TRUE(reader.AtEnd());
}

// 31 characters and their terminator take 32 bytes and still fit the local buffer; 32 characters
// are the first to need the heap.
INSTANTIATE_TEST_SUITE_P(Archive, ArchiveStrings,
                         testing::Values(StringCase{0, false, 0}, StringCase{31, false, 0},
                                         StringCase{32, true, 33}, StringCase{100, true, 101}));

TEST(Archive, VertexRecordsHaveFixedSizes)
{
    // Fields in order hold -3, -2.5, ... 3.
    SMeshVertex vertex = {{-3.0f, -2.5f, -2.0f}, {-1.5f, -1.0f}, {-0.5f, 0.0f, 0.5f}, {1.0f, 1.5f, 2.0f}, 2.5f, 3.0f};
    GSkinVertex skin = {{0.5f, 0.25f, 0.125f, 0.125f}, {1, 2, 63, 0}};
    GArray<u8> stream;
    FByteWriter writer(stream);
    SMeshVertex::Serialize(writer, vertex);
    // 13 floats of 4 bytes make 52; the skin record adds 4 floats and 4 single bytes, 20 more, for
    // 72.
    EXPECT_EQ(stream.Size(), 52u);
    GSkinVertex::Serialize(writer, skin);
    EXPECT_EQ(stream.Size(), 72u);
    EXPECT_EQ(std::vector<u8>(stream.data, stream.data + 4), (std::vector<u8>{0xC0, 0x40, 0, 0}));
    // Offset 12 is the fourth float, -1.5 or 0xBFC00000, and offset 48 the thirteenth, 3. A field
    // left out before them would shift these bytes.
    EXPECT_EQ(std::vector<u8>(stream.data + 12, stream.data + 16), (std::vector<u8>{0xBF, 0xC0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(stream.data + 48, stream.data + 52), (std::vector<u8>{0x40, 0x40, 0, 0}));
    EXPECT_EQ(std::vector<u8>(stream.data + 52, stream.data + 56), (std::vector<u8>{0x3F, 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(stream.data + 68, stream.data + 72), (std::vector<u8>{1, 2, 63, 0}));

    FByteReader reader(stream);
    SMeshVertex vertexRead;
    GSkinVertex skinRead;
    SMeshVertex::Serialize(reader, vertexRead);
    EXPECT_EQ(reader.Tell(), 52);
    EXPECT_EQ(reader.Remaining(), 20u);
    GSkinVertex::Serialize(reader, skinRead);
    // Comparing raw memory works only as long as neither struct has padding, whose content would
    // be arbitrary in the structs read.
    EXPECT_EQ(memcmp(&vertexRead, &vertex, sizeof(vertex)), 0);
    EXPECT_EQ(memcmp(&skinRead, &skin, sizeof(skin)), 0);
    EXPECT_EQ(reader.Tell(), 72);
    EXPECT_EQ(reader.TotalSize(), 72);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Remaining(), 0u);
    EXPECT_FALSE(reader.Overrun());
}

TEST(Archive, TruncatedStreamIsNeverReadPastItsEnd)
{
    GArray<u8> stream = Bytes({0, 0, 0, 7, 0xAA, 0xBB});
    FByteReader reader(stream);
    s32 first = 0;
    FArchive::SerializeBE32(reader, first);
    EXPECT_EQ(first, 7);
    EXPECT_FALSE(reader.Overrun());

    u8 block[4] = {1, 2, 3, 4};
    reader.Serialize(block, 4);
    // Only two bytes are left for a request of four: they are delivered, the rest of the block
    // keeps its 3 and 4, and the position stops at the end.
    EXPECT_EQ(std::vector<u8>(block, block + 4), (std::vector<u8>{0xAA, 0xBB, 3, 4}));
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.Tell(), 6);

    u8 more = 9;
    reader.Serialize(&more, 1);
    EXPECT_EQ(more, 9);
    EXPECT_EQ(reader.Tell(), 6);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(Archive, ReadAtTheEndMarksOverrun)
{
    GArray<u8> stream = Bytes({0x3F, 0x80});
    FByteReader reader(stream);
    u32 value = 0;
    FArchive::SerializeBE32(reader, value);
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.Tell(), 2);

    GArray<u8> empty;
    FByteReader emptyReader(empty);
    u8 byte = 5;
    emptyReader.Serialize(&byte, 1);
    EXPECT_TRUE(emptyReader.Overrun());
    EXPECT_EQ(byte, 5);
    // A request for zero bytes is allowed even here and leaves the position at 0.
    emptyReader.Serialize(&byte, 0);
    EXPECT_EQ(emptyReader.Tell(), 0);
}

struct LengthCase
{
    std::vector<u8> bytes;
    bool refused;
    s32 tellAfter;
};

class ArchiveStringLengths : public testing::TestWithParam<LengthCase> {};

TEST_P(ArchiveStringLengths, LengthBeyondTheStreamIsRefused)
{
    const LengthCase& c = GetParam();
    GArray<u8> stream = Bytes(c.bytes);
    FByteReader reader(stream);
    // Starts non-empty, so that a refused read can be seen to clear the old text.
    GString s("previous");
    FArchive::SerializeString(reader, s);
    EXPECT_EQ(reader.Overrun(), c.refused);
    EXPECT_EQ(reader.Tell(), c.tellAfter);
    if (c.refused)
        EXPECT_EQ(s.Size(), 0u);
    else
        EXPECT_EQ(std::string(s.data), "xyz");
}

// The first two lengths would wrap if added to position 4 in 32 bits: 0xFFFFFFFF + 4 is 3
// unsigned, and 0x7FFFFFFF + 4 exceeds the signed range. The third asks for one character more
// than is present. All three leave the reader at 4, just behind the length. In the last case the
// length itself is cut short, so the reader ends at 2.
INSTANTIATE_TEST_SUITE_P(Archive, ArchiveStringLengths,
                         testing::Values(LengthCase{{0xFF, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z'}, true, 4},
                                         LengthCase{{0x7F, 0xFF, 0xFF, 0xFF, 'x', 'y', 'z'}, true, 4},
                                         LengthCase{{0, 0, 0, 4, 'x', 'y', 'z'}, true, 4},
                                         LengthCase{{0, 0, 0, 3, 'x', 'y', 'z'}, false, 7},
                                         LengthCase{{0, 0}, true, 2}));

TEST(Archive, OverrunReaderReadsNoFurtherStrings)
{
    GArray<u8> stream = Bytes({0, 0, 0, 9, 'a', 0, 0, 0, 1, 'b'});
    FByteReader reader(stream);
    GString s;
    FArchive::SerializeString(reader, s);
    EXPECT_TRUE(reader.Overrun());
    // The mark set by the refused length of 9 stays, so this call must not take 'a', 0, 0, 0 as a
    // new length.
    FArchive::SerializeString(reader, s);
    EXPECT_EQ(reader.Tell(), 4);
    EXPECT_EQ(s.Size(), 0u);
}

// The bare interface: no stream behind it.
struct NullArchive : FArchive
{
    // Claims to be a reader, but its Serialize leaves the destination as it was.
    NullArchive() : FArchive(true, false) {}
    void Serialize(void*, u32) override {}
};

TEST(Archive, BareArchiveHasNoPositionAndIsAtEnd)
{
    NullArchive archive;
    archive.Hint(7);
    EXPECT_EQ(archive.Tell(), -1);
    EXPECT_EQ(archive.TotalSize(), -1);
    EXPECT_TRUE(archive.AtEnd());
}

struct SCopyCase
{
    const char* what;
    u32 readFirst;                // bytes read from the source {1, 2, 3, 4, 5} before the copy
    std::vector<u8> target;       // the target array before the copy
    std::vector<u8> writerGets;   // a writer over target, after CopyFrom
    std::vector<u8> readerGets;   // a reader over target, after CopyFrom
    bool overrun;                 // the source asked for more than it held
};

// A copy moves the source's whole size, read from where the source stands: a source read
// partway delivers what it still holds and the rest of the size comes out as zeros (writer)
// or keeps the target's bytes (reader).
TEST(Archive, CopiesTakeTheWholeSizeOfTheSource)
{
    // With two of five bytes read, the copy still moves five: 3, 4, 5 and two missing ones. The
    // writer appends 3, 4, 5, 0, 0. The reader's target becomes exactly five bytes long, so seven
    // 7s shrink to five and the last two survive, while a lone 9 is extended with zeros. With all
    // five read, that 9 is not overwritten either.
    const SCopyCase cases[] = {
        {"fresh source", 0, {9}, {9, 1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, false},
        {"two bytes read", 2, {9}, {9, 3, 4, 5, 0, 0}, {3, 4, 5, 0, 0}, true},
        {"two read, longer target", 2, {7, 7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7, 7, 3, 4, 5, 0, 0}, {3, 4, 5, 7, 7},
         true},
        {"all read", 5, {9}, {9, 0, 0, 0, 0, 0}, {9, 0, 0, 0, 0}, true},
    };
    for (const SCopyCase& c : cases)
    {
        for (bool toWriter : {true, false})
        {
            // Both directions need a fresh source, since a copy reads it to its end.
            GArray<u8> source = Bytes({1, 2, 3, 4, 5});
            FByteReader from(source);
            u8 skipped[5];
            from.Serialize(skipped, c.readFirst);
            GArray<u8> target = Bytes(c.target);
            FByteWriter writer(target);
            FByteReader reader(target);
            if (toWriter)
                writer.CopyFrom(from);
            else
                reader.CopyFrom(from);
            EXPECT_EQ(Contents(target), toWriter ? c.writerGets : c.readerGets)
                << c.what << (toWriter ? " writer" : " reader");
            EXPECT_EQ(from.Overrun(), c.overrun) << c.what;
            // After a copy the reader stands at the start of what it received.
            EXPECT_EQ(reader.Tell(), 0) << c.what;
        }
    }
}

TEST(Archive, CopyOfAnEmptySourceIsEmpty)
{
    GArray<u8> empty;
    FByteReader from(empty);
    GArray<u8> target = Bytes({9});
    FByteWriter writer(target);
    writer.CopyFrom(from);
    EXPECT_EQ(Contents(target), (std::vector<u8>{9}));
    FByteReader reader(target);
    reader.CopyFrom(from);
    // A writer adds nothing, but a reader takes over the source's size and so loses its 9.
    EXPECT_EQ(target.Size(), 0u);
}

TEST(Archive, CopyNeedsAReaderSource)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GArray<u8> a = Bytes({1});
    GArray<u8> b = Bytes({2});
    FByteWriter writer(a);
    FByteReader reader(b);
    EXPECT_DEATH(writer.CopyFrom(writer), "src\\.m_bIsReader && m_bIsWriter");
    // The reader's own CopyFrom asks only for a readable source, which the comma after the
    // condition pins down. The base version, called by name below, also needs a writer as its
    // target, so a reader fails there.
    EXPECT_DEATH(reader.CopyFrom(writer), "src\\.m_bIsReader, file");
    FByteReader other(a);
    EXPECT_DEATH(other.FArchive::CopyFrom(reader), "src\\.m_bIsReader && m_bIsWriter");
}

TEST(Archive, WriterGrowsForLongStreams)
{
    GArray<u8> stream;
    FByteWriter writer(stream);
    for (u32 i = 0; i < 10000; i++)
        FArchive::SerializeBE32(writer, i);
    ASSERT_EQ(stream.Size(), 40000u);
    // Bounds the spare room to as much again as the 40000 bytes in use.
    EXPECT_LE(stream.capacity, 80000u);
    FByteReader reader(stream);
    u32 value = 0;
    for (u32 i = 0; i < 10000; i++)
    {
        FArchive::SerializeBE32(reader, value);
        ASSERT_EQ(value, i);
    }
    EXPECT_TRUE(reader.AtEnd());
}

}  // namespace
