/*
 * CSoundEmitter: one sound slot owned by value by a game object. It holds one
 * OpenAL source that plays either a cached WAV buffer or an Ogg Vorbis file
 * decoded while it plays through two buffers that take turns on the queue.
 *
 * Emitters are loaded and released only through the sound system; a non-null
 * Owner means loaded, a non-null File means the emitter is a stream. An
 * unloaded emitter plays nothing. A stream loops by restarting its decoder at
 * the end, never through AL_LOOPING.
 */
#pragma once
#include "core/Types.h"

#include <cstdio>
#include <vorbis/vorbisfile.h>

class CSoundSystem;

#define SOUND_STREAM_BUFFER_BYTES 65536  // the most one stream buffer holds

struct CSoundEmitter
{
    float Gain;            // the emitter's own gain, before the group gains
    u32 GroupMask;         // bit i puts the emitter into gain group i
    u32 Source;            // the OpenAL source, 0 until loaded
    CSoundSystem* Owner;   // the system that loaded it; null while not loaded
    u32 Buffers[2];        // a stream's two queue buffers
    FILE* File;            // a stream's file, owned by Decoder once open; null for WAV
    OggVorbis_File Decoder;  // a stream's decoder state
    vorbis_info* Info;     // a stream's channel count and rate, as the decoder gives it
    s32 Loop;              // 1: a stream starts over at its end
    s32 Started;           // 1 once a stream has been played

    CSoundEmitter();
    CSoundEmitter(const CSoundEmitter&) = delete;
    CSoundEmitter& operator=(const CSoundEmitter&) = delete;
    // Releases the emitter when it is loaded.
    ~CSoundEmitter();

    // Starts the source; a stream starts over from its first sample.
    void Play();
    // Refills and requeues the processed buffers of a stream and restarts a
    // source that ran dry, resuming right after the samples it played: the
    // result of the last fill, 1 when nothing was due.
    int UpdateStream();
    // Decodes the next block of a stream into buffer: 1 filled, 0 at the end, -1 on a read error.
    int FillBuffer(u32 buffer);

    // For the sound system's loader: opens path as this emitter's stream and
    // makes its two buffers; fatal when the file is missing, its page framing is
    // damaged (checked before the decoder sees it) or it is not a mono or stereo
    // Ogg Vorbis file.
    void OpenStream(const char* path);
    // For the sound system's release: frees the buffers and the decoder, which closes the file.
    void CloseStream();

private:
    // Unqueues up to count buffers from the front of the queue, refills them in
    // order and queues them again, counting them in requeued; stops at the end
    // of a stream without Loop (0). The result of the last fill, 1 when none ran.
    int RefillFront(int count, int* requeued);
};
