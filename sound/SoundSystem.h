/*
 * CSoundSystem: the process's one sound system, g_SoundSystem, over OpenAL.
 *
 * It opens the default device with one context, loads emitters (WAV through a
 * cache by path that shares one buffer per file, Ogg Vorbis as streams),
 * applies the 32 group gains and keeps the streams fed once per fixed step.
 * When no device opens it shows a question box and stays disabled: loads then
 * leave emitters unloaded, so plays and gain changes do nothing. Shutdown may
 * run any number of times; the static destructor runs it once more at exit.
 */
#pragma once
#include "core/GTemplate.h"
#include "sound/SoundEmitter.h"

#include <AL/alc.h>

#define SOUND_GROUP_COUNT 32

// One cached WAV file.
struct SWaveRecord
{
    GString Path;  // the path as the loader was given it
    u32 Buffer;    // the OpenAL buffer holding its samples
};

class CSoundSystem
{
public:
    s32 Enabled;                            // 1 between a successful Init and Shutdown
    GMap<GString, SWaveRecord*> WaveCache;  // path (byte-wise) -> cached WAV
    float GroupGain[SOUND_GROUP_COUNT];     // gain of each group
    GArray<CSoundEmitter*> Emitters;        // every loaded emitter, in load order
    GArray<CSoundEmitter*> Streaming;       // the loaded Ogg Vorbis emitters, in load order
    ALCdevice* Device;                      // the open device, or null
    ALCcontext* Context;                    // the context, or null

    CSoundSystem();
    ~CSoundSystem();

    // Opens the default device and its context: 1 on success; 0 after the
    // question box, with the system disabled.
    int Init();
    // Closes context and device and drops the cached buffers; harmless when repeated.
    void Shutdown();
    // One streaming update of every stream while enabled.
    void Update(float dt);
    // Loads the file into emitter by its three-letter extension ("wav" or "ogg",
    // any case): 1, or 0 when the emitter was loaded and was released first.
    int Load(const char* path, CSoundEmitter* emitter);
    // The cached buffer of a WAV file, decoded on first use; its RIFF chunks are
    // checked first, and a file that fails the check or the decoder is fatal.
    u32 LoadWave(const GString& path);
    // Frees the emitter's source (and a stream's decoder and buffers); fatal when
    // an enabled system is given an emitter that is not loaded.
    void Release(CSoundEmitter* emitter);
    // Sets the source gain: Gain times the gain of every group in GroupMask.
    void ApplyGain(CSoundEmitter* emitter);

private:
    // Deletes the cached buffers and records.
    void ForgetWaves();
};

extern CSoundSystem g_SoundSystem;
