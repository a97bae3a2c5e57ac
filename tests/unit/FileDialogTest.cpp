#include "render/FileDialog.h"
#include "core/IGame.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

struct SRelCase
{
    const char* from;
    const char* to;
    const char* rel;  // null: no relative path
};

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

TEST(FileDialog, RelativePaths)
{
    for (const SRelCase& c : kRelCases)
    {
        GString out("untouched");
        bool made = C_RelativePath(c.from, c.to, out);
        EXPECT_EQ(made, c.rel != nullptr) << c.from << " -> " << c.to;
        EXPECT_STREQ(out.data, c.rel ? c.rel : "untouched") << c.from << " -> " << c.to;
    }
}

TEST(FileDialog, StorablePaths)
{
    EXPECT_TRUE(C_IsStorablePath("Data/Models/Rider.mdd"));
    EXPECT_TRUE(C_IsStorablePath("a~!_-.mdd"));
    const char* refused[] = {"", "a b.mdd", "a\tb.mdd", "caf\xc3\xa9.mdd", "del\x7f.mdd", "cr\r.mdd"};
    for (const char* path : refused)
        EXPECT_FALSE(C_IsStorablePath(path)) << path;
}

class FileDialogFolder : public TempFolderTest
{
protected:
    void Touch(const std::string& name) { TestFolder_WriteFile(dir + "/" + name, ""); }
};

TEST_F(FileDialogFolder, ListsStorableModelFilesSortedByteWise)
{
    for (const char* name : {"b.mdd", "a.mdd", "Z.mdd", "c d.mdd", "x.txt", ".mdd", "e.MDD", "f.mdd.bak",
                             "caf\xe9.mdd", "_.mdd"})
        Touch(name);
    ASSERT_EQ(mkdir((dir + "/sub.mdd").c_str(), 0755), 0);
    GArray<GString> files;
    files.Insert(0, GString("stale"));
    ASSERT_TRUE(C_ListModelFiles(dir.c_str(), files));
    const char* want[] = {"Z.mdd", "_.mdd", "a.mdd", "b.mdd"};
    ASSERT_EQ(files.Size(), 4u);
    for (u32 i = 0; i < 4; i++)
        EXPECT_STREQ(files[i].data, want[i]) << i;
}

TEST_F(FileDialogFolder, MissingFolderIsEmptyUnreadableFails)
{
    GArray<GString> files;
    EXPECT_TRUE(C_ListModelFiles((dir + "/none").c_str(), files));
    EXPECT_EQ(files.Size(), 0u);
    Touch("plain");
    EXPECT_FALSE(C_ListModelFiles((dir + "/plain").c_str(), files));
}

TEST_F(FileDialogFolder, DialogThatCannotRunIsFatal)
{
    Touch("plain");
    char buffer[64];
    // No window in this process; a folder that is a file cannot be read.
    EXPECT_EXIT(C_SysFileOpen((dir + "/").c_str(), buffer, sizeof(buffer)), ::testing::ExitedWithCode(222),
                "C_SysFileOpen error");
    EXPECT_EXIT(C_SysFileOpen((dir + "/plain/").c_str(), buffer, sizeof(buffer)), ::testing::ExitedWithCode(222),
                "C_SysFileOpen error");
}

SDL_Event Key(SDLKey key)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    return e;
}

SDL_Event Click(float x, float y, u8 button = SDL_BUTTON_LEFT)
{
    SDL_Event e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.x = (Uint16)x;
    e.button.y = (Uint16)y;
    return e;
}

class FilePickerEvents : public ::testing::Test
{
protected:
    void Fill(int n)
    {
        for (int i = 0; i < n; i++)
        {
            GString name;
            name.Format(16, "m%02d.mdd", i);
            picker.files.Insert(picker.files.Size(), name);
        }
    }
    float RowY(int row) { return PICKER_LIST_TOP + ((float)row + 0.5f) * PICKER_ROW_HEIGHT; }
    SFilePicker picker;
};

TEST_F(FilePickerEvents, KeysMoveWithinTheListAndChoose)
{
    Fill(3);
    const SDLKey keys[] = {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_UP, SDLK_a, SDLK_UP, SDLK_UP};
    const s32 selected[] = {1, 2, 2, 1, 1, 0, 0};
    for (int i = 0; i < 7; i++)
    {
        EXPECT_EQ(Picker_HandleEvent(picker, Key(keys[i])), Picker_Open) << i;
        EXPECT_EQ(picker.selected, selected[i]) << i;
    }
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_RETURN)), Picker_Chosen);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_KP_ENTER)), Picker_Chosen);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_ESCAPE)), Picker_Cancelled);
}

TEST_F(FilePickerEvents, EmptyListOnlyCancels)
{
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_DOWN)), Picker_Open);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_RETURN)), Picker_Open);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(0))), Picker_Open);
    EXPECT_EQ(picker.selected, 0);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_ESCAPE)), Picker_Cancelled);
}

TEST_F(FilePickerEvents, ClickChoosesTheRowUnderThePointer)
{
    Fill(3);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(3))), Picker_Open);  // below the last file
    EXPECT_EQ(Picker_HandleEvent(picker, Click(20, RowY(1))), Picker_Open);   // left of the rows
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, 50)), Picker_Open);       // the title
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(1), SDL_BUTTON_RIGHT)), Picker_Open);
    EXPECT_EQ(picker.selected, 0);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(PICKER_LIST_RIGHT, RowY(2))), Picker_Chosen);
    EXPECT_EQ(picker.selected, 2);
}

TEST_F(FilePickerEvents, LongListScrollsWithTheHighlight)
{
    Fill(30);
    for (int i = 0; i < 20; i++)
        Picker_HandleEvent(picker, Key(SDLK_DOWN));
    EXPECT_EQ(picker.selected, 20);
    EXPECT_EQ(picker.first, 20 - PICKER_ROWS + 1);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(PICKER_ROWS))), Picker_Open);  // below the last row
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(0))), Picker_Chosen);
    EXPECT_EQ(picker.selected, 20 - PICKER_ROWS + 1);
    for (int i = 0; i < 30; i++)
        Picker_HandleEvent(picker, Key(SDLK_UP));
    EXPECT_EQ(picker.selected, 0);
    EXPECT_EQ(picker.first, 0);
}

TEST_F(FilePickerEvents, WindowCloseAndAltF4CancelAndRequestQuit)
{
    Fill(1);
    SDL_Event quit = {};
    quit.type = SDL_QUIT;
    SDL_Event altF4 = Key(SDLK_F4);
    altF4.key.keysym.mod = KMOD_LALT;
    for (const SDL_Event& e : {quit, altF4})
    {
        EXPECT_EQ(Picker_HandleEvent(picker, e), Picker_Cancelled);
        EXPECT_EQ(g_QuitRequested, 1);
        g_QuitRequested = 0;
    }
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_F4)), Picker_Open);
}

}  // namespace
