#include "Platform.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void C_MessageBox(const char* title, const char* text)
{
    fprintf(stderr, "[%s]\n%s\n", title, text);
    fflush(stderr);
}

bool C_GetWorkingDir(GString& out)
{
    char* dir = getcwd(nullptr, 0);
    if (!dir)
        return false;
    out = dir;
    free(dir);
    return true;
}

bool C_SetWorkingDir(const char* path)
{
    return chdir(path) == 0;
}

GString C_DirectoryOf(const char* path)
{
    GString dir(path);
    dir.Crop(0, dir.FindLast('/') + 1);
    return dir;
}

GString C_GameFolder(const char* argv0, const char* exePath, const char* gameName)
{
    GString dir = C_DirectoryOf(argv0);
    if (dir.Size() == 0 && exePath)
        dir = C_DirectoryOf(exePath);
    GString name(gameName);
    dir += name;
    GString slash("/");
    dir += slash;
    return dir;
}

static unsigned s_RandState = 1;

int C_Rand()
{
    s_RandState = s_RandState * 214013u + 2531011u;
    return (int)((s_RandState >> 16) & 0x7FFF);
}

void C_SRand(unsigned seed)
{
    s_RandState = seed;
}

#include <SDL/SDL.h>
#include <climits>

double C_GetTime()
{
    return (u32)SDL_GetTicks() / 1000.0;
}

GString C_ExecutablePath()
{
    char path[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return GString();
    path[n] = 0;
    return GString(path);
}
