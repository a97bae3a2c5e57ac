// The path rules of files a level may name: relative paths, storable paths and
// the listing of model files.
#include "core/Platform.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

// Table and temporary-folder tests for the path functions of the platform layer. The table pairs a
// starting folder and a target with the relative path expected between them, and one loop feeds it
// through C_RelativePath. The listing tests build a fresh set of small files in the fixture's
// folder, then compare what C_ListModelFiles returns by name and order. Names that
// C_IsStorablePath refuses, such as those with a space or a byte above 0x7E, must be left out of
// the listing too.
struct SRelCase
{
    const char* from;
    const char* to;
    const char* rel;  // null: no relative path
};

// Paths are matched by whole components: "/a/bc" and "/a/b/x.mdd" share only "/a", giving
// "../b/x.mdd". Equal folders and a mix of absolute and relative paths have no answer.
const SRelCase kRelCases[] = {
    {"/home/u/SkelvarnGame", "/home/u/SkelvarnGame/Data/Models/Rider.mdd", "Data/Models/Rider.mdd"},
    {"/home/u/SkelvarnGame/", "/home/u/SkelvarnGame//Data/./Models/Rider.mdd", "Data/Models/Rider.mdd"},
    {"/", "//Data/Models/a.mdd", "Data/Models/a.mdd"},
    {"/a/b/c", "/a/x/y.mdd", "../../x/y.mdd"},
    {"/a/bc", "/a/b/x.mdd", "../b/x.mdd"},
    {"/a/b/..", "/a/c.mdd", "c.mdd"},
    {"/a/b", "/a", ".."},
    {"/a/b", "/a/b/", nullptr},
    {"a/b", "/a/b/c.mdd", nullptr},
    {"/a/b", "c.mdd", nullptr},
};

TEST(PlatformPaths, RelativePaths)
{
    for (const SRelCase& c : kRelCases)
    {
        // The preset text shows that a refused pair leaves out as it was.
        GString out("untouched");
        bool made = C_RelativePath(c.from, c.to, out);
        EXPECT_EQ(made, c.rel != nullptr) << c.from << " -> " << c.to;
        EXPECT_STREQ(out.data, c.rel ? c.rel : "untouched") << c.from << " -> " << c.to;
    }
}

TEST(PlatformPaths, StorablePaths)
{
    EXPECT_TRUE(C_IsStorablePath("Data/Models/Rider.mdd"));
    EXPECT_TRUE(C_IsStorablePath("a~!_-.mdd"));
    const char* refused[] = {"", "a b.mdd", "a\tb.mdd", "caf\xc3\xa9.mdd", "del\x7f.mdd", "cr\r.mdd"};
    for (const char* path : refused)
        EXPECT_FALSE(C_IsStorablePath(path)) << path;
}

class PlatformModelFolder : public TempFolderTest
{
protected:
    void Touch(const std::string& name) { TestFolder_WriteFile(dir + "/" + name, ""); }
};

TEST_F(PlatformModelFolder, ListsStorableModelFilesSortedByteWise)
{
    for (const char* name : {"b.mdd", "a.mdd", "Z.mdd", "c d.mdd", "x.txt", ".mdd", "e.MDD", "f.mdd.bak",
                             "caf\xe9.mdd", "_.mdd"})
        Touch(name);
    ASSERT_EQ(mkdir((dir + "/sub.mdd").c_str(), 0755), 0);
    GArray<GString> files;
    // The old entry must vanish, so the listing replaces the array's content instead of adding to
    // it.
    files.Insert(0, GString("stale"));
    ASSERT_TRUE(C_ListModelFiles(dir.c_str(), files));
    // Byte order puts 'Z' (0x5A) before '_' (0x5F) and 'a' (0x61).
    const char* want[] = {"Z.mdd", "_.mdd", "a.mdd", "b.mdd"};
    ASSERT_EQ(files.Size(), 4u);
    for (u32 i = 0; i < 4; i++)
        EXPECT_STREQ(files[i].data, want[i]) << i;
}

TEST_F(PlatformModelFolder, MissingFolderIsEmptyUnreadableFails)
{
    GArray<GString> files;
    EXPECT_TRUE(C_ListModelFiles((dir + "/none").c_str(), files));
    EXPECT_EQ(files.Size(), 0u);
    // A plain file given as the folder exists but can't be listed, which has to be told apart from
    // a missing folder.
    Touch("plain");
    EXPECT_FALSE(C_ListModelFiles((dir + "/plain").c_str(), files));
}

}  // namespace
