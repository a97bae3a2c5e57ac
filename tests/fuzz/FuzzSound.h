/*
 * The sound harnesses' system: g_SoundSystem opened once on OpenAL Soft's
 * null device, so the real load paths run; each input is loaded into one
 * emitter, decoded, and released, and a WAV's cached buffer is forgotten so
 * that the next input is read again.
 */
#pragma once
#include "tests/fuzz/FuzzHarness.h"
#include "sound/SoundSystem.h"

#include <AL/al.h>
#include <cstdlib>

inline void Fuzz_OpenSound()
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    G_ASSERT(g_SoundSystem.Init() == 1);
}

// Loads path into a fresh emitter, runs decode on it, releases it. A load
// refused half way leaves its source generated and the emitter in no list:
// the harness deletes the source itself (the game would have exited).
template <class F>
void Fuzz_PlaySound(const char* path, F decode)
{
    CSoundEmitter emitter;
    bool refused = Fuzz_Read([&] {
        g_SoundSystem.Load(path, &emitter);
        decode(emitter);
    });
    if (refused && emitter.Owner)
    {
        G_ASSERT(!emitter.File);
        alDeleteSources(1, &emitter.Source);
        emitter.Source = 0;
        emitter.Owner = nullptr;
    }
    else if (emitter.Owner)
        g_SoundSystem.Release(&emitter);
    GString key(path);
    GMapNode<GString, SWaveRecord*>* cached = g_SoundSystem.WaveCache.Find(key);
    if (cached)
    {
        SWaveRecord* record = cached->value;
        alDeleteBuffers(1, &record->Buffer);
        g_SoundSystem.WaveCache.Erase(key);
        delete record;
    }
}
