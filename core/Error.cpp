/*
 * Reports errors and console text. C_FatalError writes its message to the log, then hands it to
 * C_ShowErrorAndExit, which ends the process through exit, while C_AssertFailed ends it through
 * abort.
 */
#include "core/Error.h"
#include "core/Platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

static const int kMessageBuffer = 16384;

void C_FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vfprintf uses up args, so the second formatting needs its own copy.
    va_list again;
    va_copy(again, args);
    FILE* log = fopen("error.log", "a");
    if (log)
        vfprintf(log, format, args);
    // Longer messages are cut to 16383 characters here, but not in the log.
    static char text[kMessageBuffer];
    vsnprintf(text, sizeof(text), format, again);
    va_end(again);
    va_end(args);
    if (log)
        fclose(log);
    C_ShowErrorAndExit(text);
}

void C_ShowErrorAndExit(const char* text)
{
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
