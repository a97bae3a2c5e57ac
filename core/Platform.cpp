/*
 * Wraps Linux, glibc and SDL calls in free functions and adds path arithmetic done on text alone.
 * Failed system calls come back as false, an empty string or null, leaving the reaction to the
 * caller. C_RelativePath cuts both paths into components with SplitPath and joins the rest with
 * AppendPart, while C_ListModelFiles passes each directory entry through IsModelFile, which does
 * ask the file system. The random word shared by C_Rand and C_SRand is the one state kept between
 * calls.
 */
#include "core/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void C_MessageBox(const char* title, const char* text)
{
    fprintf(stderr, "[%s]\n%s\n", title, text);
    fflush(stderr);
}

bool C_GetWorkingDir(GString& out)
{
    // Given a null buffer, glibc allocates one that is large enough, so it has to be freed here
    // after out is assigned.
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
    // Unsigned arithmetic wraps modulo 2^32 and bits 16 to 30 become the result: state 1 steps to
    // 2745024, which returns 41.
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
    // readlink writes no terminator; the array's extra byte leaves room for it even when PATH_MAX
    // bytes were filled.
    path[n] = 0;
    return GString(path);
}

// ---- paths ----

bool C_IsStorablePath(const char* path)
{
    G_ASSERT(path);
    if (!path[0])
        return false;
    for (const char* p = path; *p; p++)
        if ((u8)*p <= ' ' || (u8)*p > '~')
            return false;
    return true;
}

// The components of an absolute path with "." dropped and ".." applied.
static void SplitPath(const char* path, GArray<GString>& out)
{
    const char* p = path;
    while (*p)
    {
        while (*p == '/')
            p++;
        const char* end = p;
        while (*end && *end != '/')
            end++;
        u32 n = (u32)(end - p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
        {
            // A ".." at the root has nothing to remove and is dropped; "/a/./b/../c" yields a and
            // c.
            if (out.Size() > 0)
                out.RemoveRange(out.Size() - 1, out.Size() - 1);
        }
        else if (n > 0 && !(n == 1 && p[0] == '.'))
        {
            GString part;
            part.Resize(n);
            memcpy(part.data, p, n);
            out.Insert(out.Size(), part);
        }
        p = end;
    }
}

static void AppendText(GString& s, const char* text)
{
    GString t(text);
    s += t;
}

// Appends part to a '/'-separated path.
static void AppendPart(GString& path, const GString& part)
{
    if (path.Size() > 0)
        AppendText(path, "/");
    path += part;
}

// Symbolic links are not resolved. From "/a/b/c" to "/a/d/x.mdd" one component is shared and two
// are left in the base, which gives "../../d/x.mdd".
bool C_RelativePath(const char* from, const char* to, GString& out)
{
    G_ASSERT(from && to);
    if (from[0] != '/' || to[0] != '/')
        return false;
    GArray<GString> base, target;
    SplitPath(from, base);
    SplitPath(to, target);
    u32 common = 0;
    while (common < base.Size() && common < target.Size() && base[common] == target[common])
        common++;
    GString rel;
    GString up("..");
    for (u32 i = common; i < base.Size(); i++)
        AppendPart(rel, up);
    for (u32 i = common; i < target.Size(); i++)
        AppendPart(rel, target[i]);
    if (rel.Size() == 0)
        return false;
    out = rel;
    return true;
}

static bool IsModelFile(const char* folder, const char* name)
{
    size_t n = strlen(name);
    if (n <= 4 || strcmp(name + n - 4, ".mdd") != 0 || !C_IsStorablePath(name))
        return false;
    GString path(folder);
    AppendText(path, "/");
    AppendText(path, name);
    struct stat info;
    return stat(path.data, &info) == 0 && S_ISREG(info.st_mode);
}

bool C_ListModelFiles(const char* folder, GArray<GString>& out)
{
    G_ASSERT(folder);
    out.Resize(0);
    DIR* dir = opendir(folder);
    // A folder that does not exist counts as an empty list, not as a failure.
    if (!dir)
        return errno == ENOENT;
    while (const dirent* entry = readdir(dir))
    {
        if (!IsModelFile(folder, entry->d_name))
            continue;
        GString name(entry->d_name);
        u32 at = out.Size();
        // readdir promises no order, so each name moves ahead of the greater ones already
        // inserted.
        while (at > 0 && name < out[at - 1])
            at--;
        out.Insert(at, name);
    }
    closedir(dir);
    return true;
}

void C_ReleaseFreeMemory()
{
    malloc_trim(0);
}

void* C_AllocPages(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

// bytes must be the size given to C_AllocPages, since the block stores no length of its own.
void C_FreePages(void* block, size_t bytes)
{
    if (block)
        munmap(block, bytes);
}
