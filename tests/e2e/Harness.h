/*
 * Drives the real executable under the test X server: starts it with its
 * output captured, finds its window, holds keys through xdotool, sends the
 * window manager's close request, and waits for the exit status. In a
 * sanitized build the game runs with halting sanitizer options and the leak
 * suppressions of tests/lsan.supp; any sanitizer report in its
 * output fails the test that waited for it.
 */
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct SGameRun
{
    pid_t pid = -1;
    std::string output;  // file receiving stdout and stderr
    std::string folder;  // folder holding the executable copy, when isolated
};

// Starts SKELVARN_EXE; with isolate, from a copy in a temporary folder whose
// SkelvarnGame/ data folder is empty (fatal paths write error.log there).
// env holds "NAME=value" entries set for the game only.
SGameRun E2E_Start(bool isolate = false, bool withDisplay = true, const std::vector<std::string>& env = {});
// Starts a copy of SKELVARN_EXE whose data folder links every folder of the built data but
// Levels, which links every built level file except those named in replaced, written from
// their given text instead.
SGameRun E2E_StartWithLevels(const std::vector<std::pair<std::string, std::string>>& replaced,
                             const std::vector<std::string>& env = {});
// The game window's id, or 0 when none appears within the timeout.
unsigned long E2E_WaitWindow(double seconds = 20.0);
// Holds keys (xdotool names, e.g. "alt+F4") for the given seconds.
void E2E_HoldKeys(const char* keys, double seconds = 0.4);
void E2E_CloseWindow(unsigned long window);
// Exit status as the shell reports it (128 + signal when killed), or -1 on timeout (then killed).
// Adds a test failure holding the report when the output has a sanitizer's report.
int E2E_Wait(SGameRun& run, double seconds = 20.0);
// The first sanitizer report in a game's output, from its first line on, or "".
std::string E2E_SanitizerReport(const std::string& output);
std::string E2E_ReadFile(const std::string& path);
std::string E2E_Command(const std::string& command);  // runs a shell command, returns its stdout

// Kills the run's game when it is still running at the end of the scope (a failed check
// returned early), so no game outlives its test.
struct SRunGuard
{
    SGameRun& run;
    explicit SRunGuard(SGameRun& r) : run(r) {}
    ~SRunGuard();
};
