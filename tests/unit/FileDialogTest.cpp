/*
 * Feeds hand-made SDL events to Picker_HandleEvent and checks the returned state together with the
 * picker's Selected and First. The fixture's picker keeps its state between events, so the order
 * of events within a test matters. File names are put straight into the picker, so the event tests
 * need neither a folder nor a window. A separate death test covers C_SysFileOpen ending the
 * process when the dialog cannot run.
 */
#include "render/FileDialog.h"
#include "core/IGame.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class FileDialogFolder : public TempFolderTest
{
protected:
    void Touch(const std::string& name) { TestFolder_WriteFile(dir + "/" + name, ""); }
};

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
    // Zeroing the event leaves the key modifiers empty, so a plain F4 differs from Alt+F4 only by
    // the mod field set later.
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
            picker.Files.Insert(picker.Files.Size(), name);
        }
    }
    // Gives the vertical middle of a visible row. The row counts from the top of the list on
    // screen, not from the first file, so after scrolling row 0 shows the file at picker.First.
    float RowY(int row) { return PICKER_LIST_TOP + ((float)row + 0.5f) * PICKER_ROW_HEIGHT; }
    SFilePicker picker;
};

TEST_F(FilePickerEvents, KeysMoveWithinTheListAndChoose)
{
    Fill(3);
    const SDLKey keys[] = {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN, SDLK_UP, SDLK_a, SDLK_UP, SDLK_UP};
    // Entry i is the highlight after key i: the third Down stays at 2, the last file, the letter
    // changes nothing, and the last Up stays at 0.
    const s32 selected[] = {1, 2, 2, 1, 1, 0, 0};
    for (int i = 0; i < 7; i++)
    {
        EXPECT_EQ(Picker_HandleEvent(picker, Key(keys[i])), PICKER_OPEN) << i;
        EXPECT_EQ(picker.Selected, selected[i]) << i;
    }
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_RETURN)), PICKER_CHOSEN);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_KP_ENTER)), PICKER_CHOSEN);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_ESCAPE)), PICKER_CANCELLED);
}

TEST_F(FilePickerEvents, EmptyListOnlyCancels)
{
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_DOWN)), PICKER_OPEN);
    // Selected is 0 even when there are no files, so Return has to check the list before it may
    // choose.
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_RETURN)), PICKER_OPEN);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(0))), PICKER_OPEN);
    EXPECT_EQ(picker.Selected, 0);
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_ESCAPE)), PICKER_CANCELLED);
}

TEST_F(FilePickerEvents, ClickChoosesTheRowUnderThePointer)
{
    Fill(3);
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(3))), PICKER_OPEN);  // below the last file
    EXPECT_EQ(Picker_HandleEvent(picker, Click(20, RowY(1))), PICKER_OPEN);   // left of the rows
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, 50)), PICKER_OPEN);       // the title
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(1), SDL_BUTTON_RIGHT)), PICKER_OPEN);
    EXPECT_EQ(picker.Selected, 0);
    // The right edge itself still counts as part of the row.
    EXPECT_EQ(Picker_HandleEvent(picker, Click(PICKER_LIST_RIGHT, RowY(2))), PICKER_CHOSEN);
    EXPECT_EQ(picker.Selected, 2);
}

TEST_F(FilePickerEvents, LongListScrollsWithTheHighlight)
{
    Fill(30);
    for (int i = 0; i < 20; i++)
        Picker_HandleEvent(picker, Key(SDLK_DOWN));
    EXPECT_EQ(picker.Selected, 20);
    // The list scrolls just far enough to keep the highlight on its bottom visible row.
    EXPECT_EQ(picker.First, 20 - PICKER_ROWS + 1);
    // A file does exist at this position in the list, but it is not on screen, so the click must
    // not reach it.
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(PICKER_ROWS))), PICKER_OPEN);  // below the last row
    // A click adds the row to First, so the top row picks the first visible file and not file 0.
    EXPECT_EQ(Picker_HandleEvent(picker, Click(100, RowY(0))), PICKER_CHOSEN);
    EXPECT_EQ(picker.Selected, 20 - PICKER_ROWS + 1);
    // More Ups than needed: the highlight stops at 0 and First has to follow it back.
    for (int i = 0; i < 30; i++)
        Picker_HandleEvent(picker, Key(SDLK_UP));
    EXPECT_EQ(picker.Selected, 0);
    EXPECT_EQ(picker.First, 0);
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
        EXPECT_EQ(Picker_HandleEvent(picker, e), PICKER_CANCELLED);
        EXPECT_EQ(g_QuitRequested, 1);
        // The flag is global, so it is cleared for the next event to prove that it sets the flag
        // itself, and so that later tests start clean.
        g_QuitRequested = 0;
    }
    EXPECT_EQ(Picker_HandleEvent(picker, Key(SDLK_F4)), PICKER_OPEN);
}

}  // namespace
