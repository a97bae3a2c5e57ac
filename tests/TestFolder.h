/*
 * Temporary folders for the unit and GL tests: a fresh folder under /tmp that
 * a test writes its files into, so they and error.log stay out of the
 * repository, removed with everything in it when the test is done.
 *
 * One folder at a time per process. A death test child that runs the test
 * again from its start (the "threadsafe" style) is handed its parent's folder
 * instead of making one of its own, which nobody would remove: the folder is
 * passed on in the environment while it exists.
 */
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Names the folder of the test running now, for a death test child.
inline const char* const kTestFolderVariable = "SKV_TEST_FOLDER";

// A fresh, empty folder (no trailing '/'), or the parent's in a death test child; "" when none can be made.
inline std::string TestFolder_Make()
{
    if (const char* inherited = getenv(kTestFolderVariable))
        return inherited;
    char name[] = "/tmp/skv-test-XXXXXX";
    const char* made = mkdtemp(name);
    EXPECT_NE(made, nullptr);
    if (!made)
        return "";
    setenv(kTestFolderVariable, made, 1);
    return made;
}

// Removes the folder made by TestFolder_Make with everything in it.
inline void TestFolder_Remove(const std::string& folder)
{
    unsetenv(kTestFolderVariable);
    if (!folder.empty())
        std::filesystem::remove_all(folder);
}

// Writes bytes to path as they are, replacing the file; returns path.
inline std::string TestFolder_WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
    EXPECT_TRUE(f.good()) << path;
    return path;
}

inline std::string TestFolder_WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return TestFolder_WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// The whole file, or "" when it cannot be read.
inline std::string TestFolder_ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The bytes of one of the damaged data files kept as regression inputs in tests/data/bad-inputs/.
inline std::string TestFolder_BadInput(const std::string& name)
{
    std::string bytes = TestFolder_ReadFile(std::string(SKELVARN_SOURCE_DIR) + "/tests/data/bad-inputs/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The damaged image files of tests/data/bad-inputs/ that the image check refuses whatever the
// loader's size limit, each with the check's reason.
struct STestBadImage
{
    const char* file;  // its name in tests/data/bad-inputs/
    const char* why;   // the check's reason
};
inline const STestBadImage kTestBadImages[] = {
    {"tga16-4000x4000.tga", "a pixel format other than 24 or 32-bit colour or 8-bit grey"},
    {"hm-overread.tga", "a colour map"},
    {"hm-truncated-text-chunk.png", "a chunk runs past the end of the file"},
    {"Level1-60.png", "a chunk runs past the end of the file"},
    {"Level1-100.png", "a chunk runs past the end of the file"},
    {"fz-timeout-9f0a26cb114c5f2451bfed07c7eb712afacd110b.png", "a chunk runs past the end of the file"},
    {"fz-timeout-c5cb2192b4bf7aead9d07f381fcd457c96d1cf6e.png", "a chunk runs past the end of the file"},
    {"hm-oom.tga", "a colour map"},
    {"fz-oom-4fb307de9f47382d72b05814e18c01257faaf710.tga", "a colour map"},
};

// Enters a folder for its lifetime and returns to the previous working directory after it.
struct SFolderGuard
{
    std::string previous;  // the working directory before
    bool entered;          // the folder was entered

    explicit SFolderGuard(const std::string& folder)
    {
        char* here = getcwd(nullptr, 0);
        previous = here ? here : ".";
        free(here);
        entered = chdir(folder.c_str()) == 0;
        EXPECT_TRUE(entered) << folder;
    }
    ~SFolderGuard() { EXPECT_EQ(chdir(previous.c_str()), 0) << previous; }
    SFolderGuard(const SFolderGuard&) = delete;
    SFolderGuard& operator=(const SFolderGuard&) = delete;
};

// A fresh temporary folder, entered for the object's lifetime and removed after it.
struct STempFolder
{
    std::string path;  // the folder made
    std::unique_ptr<SFolderGuard> entered;  // inside it until the folder is removed

    STempFolder() : path(TestFolder_Make()), entered(new SFolderGuard(path)) {}
    ~STempFolder()
    {
        entered.reset();
        TestFolder_Remove(path);
    }
    STempFolder(const STempFolder&) = delete;
    STempFolder& operator=(const STempFolder&) = delete;
};

// Runs each test inside a fresh temporary folder, dir.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.reset(new STempFolder());
        dir = folder->path;
        ASSERT_FALSE(dir.empty());
        ASSERT_TRUE(folder->entered->entered);
    }
    void TearDown() override { folder.reset(); }

    std::unique_ptr<STempFolder> folder;  // the folder while the test runs
    std::string dir;                      // its path
};
