/*
 * Ends the real game by Alt+F4, by a close request or by denying it a display, and checks its exit
 * status and what it printed. The printed lines are compared after E2E_Wait, when the game has
 * ended and its output is complete.
 */
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>
#include <string>

namespace {

void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines)
{
    size_t at = 0;
    for (const char* line : lines)
    {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n--- output:\n" << text;
        // The next search starts past this match, so other output may lie between the lines, but a
        // line printed too early does not count.
        at = found + strlen(line);
    }
}

TEST(Startup, AltF4EndsCleanlyWithProgressLinesInOrder)
{
    SGameRun run = E2E_Start();
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u) << E2E_ReadFile(run.output);
    std::string info = E2E_Command("xwininfo -id " + std::to_string(window));
    EXPECT_NE(info.find("Width: 1024"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 576"), std::string::npos) << info;
    EXPECT_NE(info.find("\"SkelvarnGame\""), std::string::npos) << "the window is not titled SkelvarnGame:\n" << info;
    E2E_HoldKeys("alt+F4");
    EXPECT_EQ(E2E_Wait(run), 0);
    ExpectInOrder(E2E_ReadFile(run.output),
                  {"Starting the game...\n", "SDL successfully initialized\n", "Dumping memory leaks...\n",
                   "It ends here...\n"});
}

TEST(Startup, ClosingTheWindowEndsCleanly)
{
    SGameRun run = E2E_Start();
    unsigned long window = E2E_WaitWindow();
    ASSERT_NE(window, 0u);
    E2E_CloseWindow(window);
    EXPECT_EQ(E2E_Wait(run), 0);
    ExpectInOrder(E2E_ReadFile(run.output), {"It ends here...\n"});
}

TEST(Startup, NoDisplayIsAFatalVideoModeError)
{
    // Isolated, so that error.log lands in this run's own folder.
    SGameRun run = E2E_Start(true, false);
    EXPECT_EQ(E2E_Wait(run), 222);
    ExpectInOrder(E2E_ReadFile(run.output), {"Starting the game...\n", "! Video mode error !\n"});
    std::string log = E2E_ReadFile(run.folder + "/SkelvarnGame/error.log");
    // Searching back from position 0 can match only at the start, so the log must begin with this
    // text; whatever SDL adds after it is accepted.
    EXPECT_EQ(log.rfind("! SDL Video mode error !\nSDL says: ", 0), 0u) << log;
}

}  // namespace
