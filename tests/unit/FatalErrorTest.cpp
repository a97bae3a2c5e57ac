#include "core/Error.h"
#include "core/MemPool.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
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
    EXPECT_EXIT(C_FatalError("second 100%%"), ::testing::ExitedWithCode(222), "second 100%");
    EXPECT_EQ(Log(), "first 1\nsecond 100%");
}

TEST_F(FatalErrorTest, LongMessageIsWholeInLog)
{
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
    EXPECT_EQ(header, 0xFFF8u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(g_MemPool->DumpLeaks(), 0u);
    C_ShutdownMemPool();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dumping memory leaks...\nDumping memory leaks...\n");
    EXPECT_EQ(g_MemPool, nullptr);
}

}  // namespace
