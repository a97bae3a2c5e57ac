#include "core/Error.h"
#include "core/Platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static const int kMessageBuffer = 16384;
static C_FatalHandler s_FatalHandler = nullptr;

void C_SetFatalHandler(C_FatalHandler handler)
{
    s_FatalHandler = handler;
}

// Hands the message to the handler; used only while one is set.
[[noreturn]] static void C_FatalToHandler(const char* format, va_list args)
{
    static char text[kMessageBuffer];
    vsnprintf(text, sizeof(text), format, args);
    s_FatalHandler(text);
    abort();  // a handler must not return
}

void C_FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (s_FatalHandler)
        C_FatalToHandler(format, args);
    va_list again;
    va_copy(again, args);
    FILE* log = fopen("error.log", "a");
    if (log)
        vfprintf(log, format, args);
    static char text[kMessageBuffer];
    vsnprintf(text, sizeof(text), format, again);
    va_end(again);
    va_end(args);
    if (log)
        fclose(log);
    C_ShowErrorAndExit(text);
}

// Set once a fatal error ends the process: none of main's shutdown has run, so
// everything the program holds is still allocated and nothing of it is lost.
static bool s_FatalExit = false;

#if defined(__SANITIZE_ADDRESS__)
#define C_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define C_LEAK_CHECKED 1
#endif
#endif
#ifdef C_LEAK_CHECKED
// The leak checker's hook, asked at exit: a fatal exit is not checked for leaks.
extern "C" int __lsan_is_turned_off()
{
    return s_FatalExit;
}
#endif

void C_ShowErrorAndExit(const char* text)
{
    s_FatalExit = true;
    fflush(stdout);
    C_MessageBox("Error!", text);
    exit((int)C_FATAL_EXIT_CODE);
}

void C_Log(const char* format, ...)
{
    char text[kMessageBuffer];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fputs(text, stdout);
}

void C_AssertFailed(const char* expr, const char* file, int line)
{
    fflush(stdout);
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, file, line);
    abort();
}
