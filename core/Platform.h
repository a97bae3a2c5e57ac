/*
 * The small layer that stands in for the desktop platform's calls: the message
 * box, the working directory, the executable's folder and the process-wide
 * 15-bit random sequence, and the path rules of files a level may name. The
 * message box never waits: it writes to stderr.
 */
#pragma once
#include "core/GArray.h"
#include "core/GString.h"

#include <cstddef>

void C_MessageBox(const char* title, const char* text);

// Current working directory; false (and out untouched) when it cannot be read.
bool C_GetWorkingDir(GString& out);
// Changes the working directory; false when the folder cannot be entered.
bool C_SetWorkingDir(const char* path);

// Folder part of a program path, up to and including its last '/', or "" when it has none.
GString C_DirectoryOf(const char* path);
// The game's data folder: the executable's folder + game name + "/". When argv0 names
// no folder, the folder of exePath (the process image) is taken instead.
GString C_GameFolder(const char* argv0, const char* exePath, const char* gameName);

// The process-wide random sequence: 0..32767, seeded with 1 until C_SRand.
int C_Rand();
void C_SRand(unsigned seed);
#define C_RAND_MAX 32767

// Hands the heap's free pages back to the system (glibc keeps them otherwise).
void C_ReleaseFreeMemory();

// A zero-filled block straight from the system, null when none is left: its pages
// cost memory only once written, and C_FreePages hands them all back at once
// (a large calloc may instead reuse and clear freed heap pages).
void* C_AllocPages(size_t bytes);
void C_FreePages(void* block, size_t bytes);

// SDL tick count in seconds.
double C_GetTime();
// Path of the running executable image, or "" when it cannot be read.
GString C_ExecutablePath();

// True for a non-empty path of printable ASCII bytes without a blank.
bool C_IsStorablePath(const char* path);
// The path of `to` relative to the folder `from`, both absolute: '/' separated,
// with ".." where needed and no "./"; false when either is not absolute or they are the same.
bool C_RelativePath(const char* from, const char* to, GString& out);
// Fills out with the storable names of the *.mdd regular files in folder,
// sorted byte-wise; false when the folder exists but cannot be read.
bool C_ListModelFiles(const char* folder, GArray<GString>& out);
