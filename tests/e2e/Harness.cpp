/*
 * Runs the game as a child process and drives it from outside through shell tools and Xlib. Each
 * start makes a temporary folder for the run, forks the game with its output going to a file
 * there, and fills in the SGameRun that the later calls use. A test then waits for the window,
 * sends input, and ends with E2E_Wait, which reaps the child before it searches the output for a
 * sanitizer report. The run folders are kept in one shared list and deleted when the test process
 * exits.
 */
#include "tests/e2e/Harness.h"

#include <gtest/gtest.h>  // before Xlib, whose macros clash with its names
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef SKELVARN_SANITIZED
// Halt at the first report with an exit code of its own; leaks are checked at
// exit, minus the library leaks the suppression file names.
static const char* const kAsanOptions = "halt_on_error=1:exitcode=66:detect_leaks=1:abort_on_error=0";
static const char* const kUbsanOptions = "halt_on_error=1:exitcode=66:print_stacktrace=1";
static const char* const kLsanOptions = "suppressions=" SKELVARN_LSAN_SUPP ":print_suppressions=0";
static const double kSlowdown = 3.0;  // the sanitized game starts and runs this much slower
#else
static const double kSlowdown = 1.0;
#endif

static void Sleep(double seconds)
{
    usleep((useconds_t)(seconds * 1e6));
}

// The exit status is dropped and stderr is not captured, so a command that fails without printing
// gives the same empty string as a failed popen. Callers judge by the output.
std::string E2E_Command(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    // Appending by count keeps zero bytes, which the raw pixels of a screenshot contain.
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

// A file that cannot be opened reads as an empty string.
std::string E2E_ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Folders made for runs, removed when the test process ends.
static std::vector<std::string> s_RunFolders;

static void RemoveRunFolders()
{
    for (const std::string& dir : s_RunFolders)
        E2E_Command("rm -rf '" + dir + "'");
}

// Forks the game at exe with its output going to run.output.
static void Launch(SGameRun& run, const std::string& exe, bool withDisplay, const std::vector<std::string>& env)
{
    run.pid = fork();
    if (run.pid == 0)
    {
        // Both descriptors share this one open file and its offset, so stdout and stderr
        // interleave instead of overwriting each other.
        int fd = open(run.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (!withDisplay)
            unsetenv("DISPLAY");
#ifdef SKELVARN_SANITIZED
        // The last argument 0 keeps a value already set in the test's own environment. Setting
        // these after the fork leaves the test process without them.
        setenv("ASAN_OPTIONS", kAsanOptions, 0);
        setenv("UBSAN_OPTIONS", kUbsanOptions, 0);
        setenv("LSAN_OPTIONS", kLsanOptions, 0);
        setenv("LD_PRELOAD", SKELVARN_PRELOAD, 0);
#endif
        // putenv keeps the pointer it is given, hence the copy, which lives until exec replaces
        // the process. It also replaces an earlier value, so an entry here wins over the sanitizer
        // options above.
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        execl(exe.c_str(), exe.c_str(), (char*)nullptr);
        // Reached only when exec fails. _exit skips the inherited atexit handlers; with exit,
        // RemoveRunFolders would delete the folders the parent still uses.
        _exit(127);
    }
}

SGameRun E2E_Start(bool isolate, bool withDisplay, const std::vector<std::string>& env)
{
    SGameRun run;
    char tmpl[] = "/tmp/skv-e2e-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // The list is empty only before the first run, so testing it ahead of push_back registers the
    // handler once, whichever start function comes first.
    if (s_RunFolders.empty())
        atexit(RemoveRunFolders);
    s_RunFolders.push_back(dir);
    run.output = dir + "/stdout.txt";
    std::string exe = SKELVARN_EXE;
    if (isolate)
    {
        // Without isolate, folder stays empty and the built executable runs in place; only its
        // output goes to the temporary folder.
        run.folder = dir;
        E2E_Command("mkdir -p " + dir + "/SkelvarnGame && cp " + exe + " " + dir + "/skelvarn");
        exe = dir + "/skelvarn";
    }
    Launch(run, exe, withDisplay, env);
    return run;
}

// A hash of the overlay's "Time:" line, which changes on every frame the game draws.
static std::string TimeLine(unsigned long window)
{
    // When import fails, md5sum hashes empty input, which gives the same hash each time and so
    // counts as no change.
    return E2E_Command("import -window " + std::to_string(window) + " -crop 200x14+0+0 -depth 8 rgb:- 2>/dev/null | md5sum");
}

unsigned long E2E_WaitWindow(double seconds)
{
    seconds *= kSlowdown;
    // t adds up only the sleeps, so the time spent in the commands comes on top of the timeout. In
    // a sanitized build 20 seconds become 60.
    for (double t = 0; t < seconds; t += 0.1)
    {
        std::string ids = E2E_Command("xdotool search --onlyvisible --class skelvarn 2>/dev/null");
        if (!ids.empty())
        {
            // The game has finished its start-up and runs its loop once the Time line changes.
            unsigned long window = strtoul(ids.c_str(), nullptr, 10);
            std::string first = TimeLine(window);
            // This goes on with the outer t, so both waits share one timeout. When it runs out
            // here the window is still returned.
            for (; t < seconds && TimeLine(window) == first; t += 0.1)
                Sleep(0.1);
            Sleep(0.3);
            return window;
        }
        Sleep(0.1);
    }
    return 0;
}

// The hold time is not scaled by kSlowdown, so a sanitized game sees the keys down for the same
// time over fewer frames.
void E2E_HoldKeys(const char* keys, double seconds)
{
    E2E_Command("xdotool mousemove 512 288");
    E2E_Command(std::string("xdotool keydown ") + keys);
    Sleep(seconds);
    E2E_Command(std::string("xdotool keyup ") + keys);
}

void E2E_CloseWindow(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    XEvent ev;
    memset(&ev, 0, sizeof(ev));
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, here the game.
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
}

std::string E2E_SanitizerReport(const std::string& output)
{
    static const char* const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                         "UndefinedBehaviorSanitizer"};
    size_t first = std::string::npos;
    // npos is the largest size_t, so a mark that is absent never wins the minimum.
    for (const char* mark : kMarks)
        first = std::min(first, output.find(mark));
    if (first == std::string::npos)
        return "";
    // The mark can stand in mid-line: in "a\n==1==ERROR: AddressSanitizer" it is found at 7, the
    // newline at 1, and the report starts at 2.
    size_t lineStart = output.rfind('\n', first);
    return output.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
}

static int WaitStatus(SGameRun& run, double seconds)
{
    for (double t = 0; t < seconds * kSlowdown; t += 0.05)
    {
        int status;
        // An exit with 3 gives 3; a death by signal 11 gives 139.
        if (waitpid(run.pid, &status, WNOHANG) == run.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        Sleep(0.05);
    }
    kill(run.pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left and its output file no longer grows.
    waitpid(run.pid, nullptr, 0);
    return -1;
}

// The output is read only once the child has ended, so the report is complete. ADD_FAILURE does
// not return, and the caller still gets the status.
int E2E_Wait(SGameRun& run, double seconds)
{
    int status = WaitStatus(run, seconds);
    std::string report = E2E_SanitizerReport(E2E_ReadFile(run.output));
    if (!report.empty())
        ADD_FAILURE() << "sanitizer report from the game (exit status " << status << "):\n" << report;
    return status;
}

SGameRun E2E_StartWithLevels(const std::vector<std::pair<std::string, std::string>>& replaced,
                             const std::vector<std::string>& env)
{
    char tmpl[] = "/tmp/skv-e2e-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (s_RunFolders.empty())
        atexit(RemoveRunFolders);
    s_RunFolders.push_back(dir);
    std::string data = dir + "/SkelvarnGame/Data", built = SKELVARN_DATA_DIR;
    E2E_Command("mkdir -p " + data + "/Levels && cp " SKELVARN_EXE " " + dir + "/skelvarn");
    // Levels is left out because it has to be a real folder, in which single files can be
    // replaced.
    E2E_Command("for d in " + built + "/*; do [ \"$(basename $d)\" = Levels ] || ln -s $d " + data + "/; done");
    E2E_Command("ln -s " + built + "/Levels/*.kvm " + data + "/Levels/");
    for (const auto& level : replaced)
    {
        std::string path = data + "/Levels/" + level.first;
        // The link must go first: opening it for writing would follow it and overwrite the built
        // level.
        unlink(path.c_str());
        std::ofstream(path, std::ios::binary) << level.second;
    }
    SGameRun run;
    run.folder = dir;
    run.output = dir + "/stdout.txt";
    Launch(run, dir + "/skelvarn", true, env);
    return run;
}

SRunGuard::~SRunGuard()
{
    // waitpid gives 0 only for a child still running. One that E2E_Wait has already reaped gives
    // -1, so its old pid is not signalled. The guard holds a reference, so the run must outlive
    // it.
    if (run.pid > 0 && waitpid(run.pid, nullptr, WNOHANG) == 0)
    {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, nullptr, 0);
    }
}
