/*
 * The small layer that stands in for the desktop platform's calls: the message
 * box, the working directory, the executable's folder and the process-wide
 * 15-bit random sequence. The message box never waits: it writes to stderr.
 */
#pragma once
#include "GString.h"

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

// SDL tick count in seconds.
double C_GetTime();
// Path of the running executable image, or "" when it cannot be read.
GString C_ExecutablePath();
