/*
 * Checks GString's two storages, the inline buffer for up to 31 characters and the heap block
 * beyond it, by reading data, heap, local and capacity after each operation. Growth, formatting,
 * insertion and cropping are tested at the sizes where storage changes. Further tests assign a
 * string from its own text, compare bytes above 0x7F and expect the range checks to abort.
 */
#include "core/GString.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct StorageCase
{
    u32 length;
    bool onHeap;
    // Counts the terminator, so 32 characters need 33; inline text reports 0.
    u32 capacity;
};

TEST(GString, ConstructionStorageTable)
{
    const StorageCase cases[] = {{0, false, 0}, {30, false, 0}, {31, false, 0}, {32, true, 33}, {100, true, 101}};
    for (const StorageCase& c : cases)
    {
        std::string text(c.length, 'x');
        GString s(text.c_str());
        EXPECT_EQ(s.Size(), c.length);
        EXPECT_EQ(s.heap != nullptr, c.onHeap) << c.length;
        EXPECT_EQ(s.capacity, c.capacity) << c.length;
        EXPECT_EQ(s.data, c.onHeap ? s.heap : s.local);
        EXPECT_EQ(s.data[c.length], 0);
        EXPECT_EQ(text, s.data);
    }
}

TEST(GString, GrowthIsMaxOfNeedAndTwiceCapacity)
{
    GString s(std::string(40, 'a').c_str());
    ASSERT_EQ(s.capacity, 41u);
    GString one("b");
    s += one;
    // 41 characters need 42 bytes, less than twice 41, so 82 wins. The next append needs 242, more
    // than 164, and gets exactly that.
    EXPECT_EQ(s.capacity, 82u);
    EXPECT_EQ(s.Size(), 41u);
    GString big(std::string(200, 'c').c_str());
    s += big;
    EXPECT_EQ(s.capacity, 242u);
    EXPECT_EQ(s.Size(), 241u);
    EXPECT_EQ(std::string(s.data), std::string(40, 'a') + "b" + std::string(200, 'c'));
}

TEST(GString, EmptyAssignmentKeepsHeapBlock)
{
    GString s(std::string(50, 'z').c_str());
    char* block = s.heap;
    s = "";
    EXPECT_EQ(s.heap, block);
    EXPECT_EQ(s.capacity, 51u);
    EXPECT_EQ(s.Size(), 0u);
    EXPECT_EQ(s.data[0], 0);
    // Copying goes by length, not capacity, so the empty text stays inline.
    GString copy(s);
    EXPECT_EQ(copy.heap, nullptr);
}

TEST(GString, FormatCutsAtMaxLen)
{
    GString s;
    // The limit leaves out the terminator: 5 keeps five characters.
    s.Format(5, "%s", "abcdefgh");
    EXPECT_STREQ(s.data, "abcde");
    EXPECT_EQ(s.Size(), 5u);
    s.Format(8, "%d%%", 42);
    EXPECT_STREQ(s.data, "42%");
    GString wide;
    wide.Format(512, "FPS: %d", 60);
    // Room for the whole limit plus terminator is reserved, although the text has 7 characters.
    EXPECT_GE(wide.capacity, 513u);
    EXPECT_STREQ(wide.data, "FPS: 60");
    GString exact;
    exact.Format(3, "abc");
    EXPECT_STREQ(exact.data, "abc");
}

TEST(GString, InsertAtInlineLimitMovesToExactHeap)
{
    GString s(std::string(31, 'q').c_str());
    ASSERT_EQ(s.heap, nullptr);
    s.Insert(0, 'A');
    // Leaving the inline buffer allocates exactly 32 + 1 bytes; doubling starts with the next
    // growth, from 33 to 66.
    EXPECT_EQ(s.capacity, 33u);
    EXPECT_EQ(s.Size(), 32u);
    EXPECT_EQ(s.data[0], 'A');
    EXPECT_EQ(s.data[32], 0);
    s.Insert(s.Size(), 'Z');  // a full block doubles
    EXPECT_EQ(s.capacity, 66u);
    EXPECT_EQ(s.data[32], 'Z');
    GString mid("ace");
    mid.Insert(1, 'b');
    mid.Insert(3, 'd');
    EXPECT_STREQ(mid.data, "abcde");
}

TEST(GString, FindLast)
{
    EXPECT_EQ(GString("a.b.c").FindLast('.'), 3u);
    // Position 0 is a valid hit, so a miss returns the largest u32.
    EXPECT_EQ(GString("abc").FindLast('.'), 0xFFFFFFFFu);
    EXPECT_EQ(GString("").FindLast('.'), 0xFFFFFFFFu);
    EXPECT_EQ(GString(".").FindLast('.'), 0u);
}

TEST(GString, MidAndCrop)
{
    GString src("hello world");
    GString tail;
    tail.Mid(src, 6, 5);
    EXPECT_STREQ(tail.data, "world");
    GString s(src);
    s.Crop(0, 5);
    EXPECT_STREQ(s.data, "hello");
    s.Crop(0, 0);
    EXPECT_EQ(s.Size(), 0u);
    // Cropping to nothing points data back at the inline buffer.
    EXPECT_EQ(s.data, s.local);
}

TEST(GString, SelfAssignmentLeavesTextUnchanged)
{
    GString inlineText("short");
    inlineText = inlineText.data;
    EXPECT_STREQ(inlineText.data, "short");
    inlineText = inlineText;
    EXPECT_STREQ(inlineText.data, "short");
    GString heapText(std::string(40, 'h').c_str());
    heapText = heapText.data;
    EXPECT_EQ(std::string(heapText.data), std::string(40, 'h'));
    heapText = heapText;
    EXPECT_EQ(heapText.Size(), 40u);
}

TEST(GString, AssigningATailOfItsOwnText)
{
    GString inlineText("abcdefgh");
    // Source and target overlap: bytes 3 to 8 move to 0 to 5, so the copy must allow for overlap.
    inlineText = inlineText.data + 3;
    EXPECT_STREQ(inlineText.data, "defgh");
    EXPECT_EQ(inlineText.Size(), 5u);
    GString heapText((std::string(40, 'x') + "tail").c_str());
    char* block = heapText.heap;
    heapText = heapText.data + 20;
    EXPECT_EQ(std::string(heapText.data), std::string(20, 'x') + "tail");
    // The remaining 24 characters would fit inline, but the block is kept.
    EXPECT_EQ(heapText.heap, block);
}

TEST(GString, ComparisonsAreBytewise)
{
    EXPECT_LT(GString("abc"), GString("abd"));
    EXPECT_LT(GString("ab"), GString("abc"));
    EXPECT_LT(GString("z"), GString("\xC3"));  // unsigned bytes
    EXPECT_EQ(GString("same"), GString("same"));
}

TEST(GStringDeath, RangeChecks)
{
    GString s("abc");
    GString out;
    EXPECT_DEATH(s[3], "at < count");
    // Offset 1 and size 3 each pass alone; their sum 4 is not below 3 + 1.
    EXPECT_DEATH(out.Mid(s, 1, 3), "off < count \\+ 1 && size < count \\+ 1 && off \\+ size < count \\+ 1");
    EXPECT_DEATH(s.Crop(2, 2), "off < count \\+ 1");
    // Position 3 would append; 4 lies beyond the end.
    EXPECT_DEATH(s.Insert(4, 'x'), "af <= count");
}

}  // namespace
