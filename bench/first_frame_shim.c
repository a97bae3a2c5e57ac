/*
 * Preloaded into the game by bench/startup_probe.sh: prints the seconds from the
 * process's start to its first SDL_GL_SwapBuffers and ends the process there.
 * It wraps a call any build of the game makes, so it times every build alike.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// The process's start in seconds of CLOCK_MONOTONIC's base (field 22 of /proc/self/stat).
static double ProcessStart(void)
{
    FILE* f = fopen("/proc/self/stat", "r");
    if (!f)
        return 0.0;
    char buffer[4096];
    size_t n = fread(buffer, 1, sizeof(buffer) - 1, f);
    fclose(f);
    buffer[n] = 0;
    char* p = buffer;
    for (char* q = buffer; *q; q++)
        if (*q == ')')
            p = q;  // the command name may hold blanks: fields count from its closing bracket
    unsigned long long start = 0;
    if (sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
               &start) != 1)
        return 0.0;
    return (double)start / (double)sysconf(_SC_CLK_TCK);
}

void SDL_GL_SwapBuffers(void)
{
    void (*swap)(void) = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    swap();
    struct timespec now;
    clock_gettime(CLOCK_BOOTTIME, &now);
    double t = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    fprintf(stderr, "first frame %.3f s after start\n", t - ProcessStart());
    fflush(stderr);
    _exit(0);
}
