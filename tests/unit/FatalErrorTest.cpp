/*
 * Runs the fatal-exit functions in death-test child processes and checks three things: the exit
 * code 222, the text on stderr and what the child left in error.log. The log lives in the
 * fixture's folder, so a file written by a child can be read by the parent afterwards. The pool
 * tests compare the text of DumpLeaks with block headers, either the one a new pool starts with or
 * ones written by hand into its buffer.
 */
#include "core/Error.h"
#include "core/MemPool.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Each test runs in a fresh temporary folder so error.log starts absent.
class FatalErrorTest : public TempFolderTest
{
protected:
    std::string Log() { return TestFolder_ReadFile(dir + "/error.log"); }
};

TEST_F(FatalErrorTest, ExitsWith222AndAppends)
{
    EXPECT_EXIT(C_FatalError("first %d\n", 1), ::testing::ExitedWithCode(222), "Error!");
    // The log still holds the first child's line, so the final comparison shows that a new process
    // appends rather than truncates.
    EXPECT_EXIT(C_FatalError("second 100%%"), ::testing::ExitedWithCode(222), "second 100%");
    EXPECT_EQ(Log(), "first 1\nsecond 100%");
}

TEST_F(FatalErrorTest, LongMessageIsWholeInLog)
{
    // A message this long shows up any fixed-size buffer on the way to the log, because the whole
    // text is compared.
    std::string big(20000, 'm');
    EXPECT_EXIT(C_FatalError("%s", big.c_str()), ::testing::ExitedWithCode(222), "");
    EXPECT_EQ(Log(), big);
}

TEST_F(FatalErrorTest, ShowErrorWritesNoLog)
{
    EXPECT_EXIT(C_ShowErrorAndExit("C_SysFileOpen error\n"), ::testing::ExitedWithCode(222), "C_SysFileOpen error");
    EXPECT_EQ(Log(), "");
}

TEST_F(FatalErrorTest, Checks)
{
    int x = 1;
    EXPECT_EXIT(C_CHECK(x == 2), ::testing::ExitedWithCode(222), "This test expression is false:\nx == 2");
    EXPECT_EQ(Log(), "-ASSERT-\nThis test expression is false:\nx == 2\n");
    EXPECT_DEATH(G_ASSERT(x == 3), "x == 3.*FatalErrorTest.cpp");
}

TEST(MemPool, FreshPoolReportsNoLeaks)
{
    g_MemPool = C_CreateMemPool();
    EXPECT_EQ(g_MemPool->size, 65536u);
    u32 header;
    memcpy(&header, g_MemPool->buffer, 4);
    // 0xFFF8 is 65536 - 8: one block with the top bit clear spans everything after its own 8-byte
    // header.
    EXPECT_EQ(header, 0xFFF8u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_MemPool->DumpLeaks(), 0u);
    C_ShutdownMemPool();
    // The line appears twice because C_ShutdownMemPool prints a report of its own after the
    // explicit DumpLeaks call.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dumping memory leaks...\nDumping memory leaks...\n");
    EXPECT_EQ(g_MemPool, nullptr);
}

// Writes a block header into the pool's buffer.
void PutHeader(u8* at, u32 bytes, bool used)
{
    // The top bit marks a used block and the rest is its size, so 5 used bytes become 0x80000005.
    u32 header[2] = {bytes | (used ? 0x80000000u : 0u), 0};
    memcpy(at, header, sizeof(header));
}

std::string Address(const u8* p)
{
    char text[32];
    snprintf(text, sizeof(text), "0x%llX", (unsigned long long)(uintptr_t)p);
    return text;
}

TEST(MemPool, LeakReportListsUsedBlocksWithTheirFirstBytes)
{
    // used 5 bytes | free 40 bytes | used up to the end of the buffer
    SMemPool* pool = C_CreateMemPool();
    u8* a = pool->buffer;
    u8* b = a + 8 + 5;
    u8* c = b + 8 + 40;
    // The blocks start at offsets 0, 13 and 61, which leaves 65536 - 61 - 8 = 65467 bytes for the
    // last one.
    u32 lastBytes = 65536 - (u32)(c - a) - 8;
    PutHeader(a, 5, true);
    memcpy(a + 8, "hello", 5);
    PutHeader(b, 40, false);
    PutHeader(c, lastBytes, true);
    // Forty bytes are written but the report shows 32, so the expected text ends at '`' ('A' +
    // 31).
    for (int i = 0; i < 40; i++)
        c[8 + i] = (u8)('A' + i);
    pool->lastBlock = c;

    testing::internal::CaptureStdout();
    EXPECT_EQ(pool->DumpLeaks(), 2u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Dumping memory leaks...\n"
                   "Used block 1: 5 bytes @ " + Address(a + 8) + "\n"
                   "data(<32): hello\n"
                   "Used block 2: " + std::to_string(lastBytes) + " bytes @ " + Address(c + 8) + "\n"
                   "data(<32): ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`\n");
    free(pool->buffer);
    free(pool);
}

}  // namespace
