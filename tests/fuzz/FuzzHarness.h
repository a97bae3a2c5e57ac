/*
 * Shared by the libFuzzer harnesses: each reads one input with one of the
 * engine's readers, in the current folder, which its runner makes empty
 * for it.
 *
 * A fatal error of the engine is a refusal, the sound end of a damaged file:
 * the harness's fatal handler throws it back to Fuzz_Read, which counts it,
 * so the stack of the refused read unwinds (no leak reports from it) and the
 * next input runs. A failed positioned check (G_ASSERT), a sanitizer report,
 * a timeout or a memory blow-up is what libFuzzer reports as a finding.
 */
#pragma once
#include "core/Error.h"
#include "core/GTemplate.h"
#include "render/Texture.h"

#include <IL/il.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Thrown by the fatal handler; carries nothing, the message is dropped.
struct SFuzzRefusal
{
};

inline void Fuzz_FatalHandler(const char* text)
{
    throw SFuzzRefusal();
}

// Installs the fatal handler and starts the image library as the game does
// (the texture storage needs it); called by every input, does this once.
inline void Fuzz_Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    C_SetFatalHandler(Fuzz_FatalHandler);
    ilInit();
}

// Runs read() with fatal errors counted as refusals; true when it was refused.
template <class F>
bool Fuzz_Read(F read)
{
    Fuzz_Setup();
    try
    {
        read();
    }
    catch (const SFuzzRefusal&)
    {
        return true;
    }
    return false;
}

// Writes the bytes to path in the current folder, replacing it.
inline void Fuzz_WriteFile(const char* path, const void* data, size_t size)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        C_AssertFailed("fopen of a harness file", __FILE__, __LINE__);
    if (size > 0 && fwrite(data, 1, size, file) != size)
        C_AssertFailed("fwrite of a harness file", __FILE__, __LINE__);
    fclose(file);
}

inline GString Fuzz_String(const uint8_t* data, size_t size)
{
    GString s;
    s.Resize((u32)size);
    for (size_t i = 0; i < size; i++)
        s.data[i] = (char)data[i];
    return s;
}

