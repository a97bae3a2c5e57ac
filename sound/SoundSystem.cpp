/*
 * Opens the sound device, loads emitters into it, keeps their streams playing and gives everything
 * back at the end. Init has to succeed before Load creates any source; until then Load leaves
 * emitters without an Owner, which Release and ApplyGain take as nothing to do. Load enters an
 * emitter into Emitters, and a stream into Streaming too, for Update to feed; Release takes it out
 * of both. WAV emitters share the buffers in WaveCache, which outlive them and are freed by
 * Shutdown.
 */
#include "sound/SoundSystem.h"
#include "sound/WaveFile.h"
#include "core/Platform.h"

#include <AL/al.h>
#include <AL/alut.h>
#include <cctype>
#include <cstring>

CSoundSystem g_SoundSystem;

CSoundSystem::CSoundSystem() : Enabled(0), WaveCache(1), Device(nullptr), Context(nullptr)
{
    for (int i = 0; i < SOUND_GROUP_COUNT; i++)
        GroupGain[i] = 0.0f;
}

CSoundSystem::~CSoundSystem()
{
    Shutdown();
    Streaming.Free();
    Emitters.Free();
    ForgetWaves();
}

int CSoundSystem::Init()
{
    // A second Init needs a Shutdown before it, or the old device and context would be
    // overwritten.
    G_ASSERT(!Device && !Context);
    GString text;
    Device = alcOpenDevice(nullptr);
    if (Device)
    {
        const ALCint attributes[] = {ALC_FREQUENCY, 44100, ALC_REFRESH, 30, 0};
        Context = alcCreateContext(Device, attributes);
        if (Context)
        {
            if (alcMakeContextCurrent(Context))
            {
                alcProcessContext(Context);
                Enabled = 1;
                for (int i = 0; i < SOUND_GROUP_COUNT; i++)
                    GroupGain[i] = 1.0f;
                // The context made above is already current, so freealut is told not to create its
                // own; LoadWave needs freealut initialised.
                alutInitWithoutContext(nullptr, nullptr);
                return 1;
            }
            text.Format(128, "alcMakeContextCurrent failed with error %d", alcGetError(Device));
            alcDestroyContext(Context);
            Context = nullptr;
        }
        else
        {
            text.Format(128, "alcCreateContext failed with error %d", alcGetError(Device));
            alcCloseDevice(Device);
            Device = nullptr;
        }
    }
    else
    {
        text.Format(128, "alcOpenDevice failed - default device could not be opened");
    }
    text += GString("\n\nDo you want to continue without sound?");
    C_MessageBox("", text.data);
    return 0;
}

void CSoundSystem::Shutdown()
{
    if (Context)
    {
        // This has to come before the context is dropped, because alDeleteBuffers works on the
        // current context.
        ForgetWaves();  // the cached buffers go with the device
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(Context);
        Context = nullptr;
    }
    if (Device)
    {
        alcCloseDevice(Device);
        Device = nullptr;
    }
    alutExit();
    Enabled = 0;
}

void CSoundSystem::Update(float dt)
{
    if (!Enabled)
        return;
    // Streams pace themselves by the buffers that their sources have finished, not by elapsed
    // time.
    for (u32 i = 0; i < Streaming.Size(); i++)
        Streaming[i]->UpdateStream();
}

int CSoundSystem::Load(const char* path, CSoundEmitter* emitter)
{
    G_ASSERT(path && emitter);
    int result = 1;
    if (emitter->Owner)
    {
        Release(emitter);
        result = 0;
    }
    GString name(path);
    u32 start = name.FindLast('.') + 1;
    GString ext;
    ext.Mid(name, start, name.Size() - start);
    // Exactly three characters fit into lower with its terminator: for "a/Step.WAV" start is 7,
    // ext is "WAV" and lower becomes "wav".
    C_CHECK(ext.Size() == 3);
    char lower[4];
    for (u32 i = 0; i < 3; i++)
        lower[i] = (char)tolower((unsigned char)ext[i]);
    lower[3] = 0;
    bool wave = strcmp(lower, "wav") == 0;
    if (!wave && strcmp(lower, "ogg") != 0)
        C_FatalError("Unknown file format - file cannot be loaded - %s\n", path);

    // Every load resets both fields, even a silent one, so a caller sets its own gain and groups
    // after Load and then calls ApplyGain.
    emitter->Gain = 1.0f;
    emitter->GroupMask = 0;
    if (!Enabled)
        return result;  // silent: the emitter stays unloaded
    emitter->Owner = this;
    alGenSources(1, &emitter->Source);
    if (wave)
    {
        alSourcei(emitter->Source, AL_BUFFER, (ALint)LoadWave(name));
    }
    else
    {
        emitter->OpenStream(path);
        Streaming.Insert(Streaming.Size(), emitter);
    }
    Emitters.Insert(Emitters.Size(), emitter);
    return result;
}

u32 CSoundSystem::LoadWave(const GString& path)
{
    GMapNode<GString, SWaveRecord*>* cached = WaveCache.Find(path);
    if (cached)
        return cached->value->Buffer;
    // freealut would believe a chunk length that the file does not hold.
    ALuint buffer = Sound_WaveChunksValid(path.data) ? alutCreateBufferFromFile(path.data) : 0;
    if (!buffer)
        C_FatalError("Trying to load a bad wave file - %s\nEither it doesn't exist, or it's in wrong format, or "
                     "it's damaged.\n", path.data);
    SWaveRecord* record = new SWaveRecord{path, buffer};
    WaveCache.Insert(path, record);
    return buffer;
}

void CSoundSystem::Release(CSoundEmitter* emitter)
{
    if (emitter && !emitter->Owner && !Enabled)
        return;  // a silent system loaded nothing into it
    if (!emitter || emitter->Owner != this)
        C_FatalError("Damaged Sound Emitter found or emitter is released twice...\n");
    // The source goes first: OpenAL refuses to delete buffers that are still attached to a source,
    // and CloseStream deletes the stream's two. A WAV buffer stays in the cache for other
    // emitters.
    alDeleteSources(1, &emitter->Source);
    emitter->Source = 0;
    if (emitter->File)
    {
        emitter->CloseStream();
        INT32 i = 0;
        while (i < INT32(Streaming.Size()) && Streaming[i] != emitter)
            i++;
        C_CHECK(i < INT32(Streaming.Size()));
        Streaming.RemoveRange(i, i);
    }
    INT32 i = 0;
    while (i < INT32(Emitters.Size()) && Emitters[i] != emitter)
        i++;
    C_CHECK(i < INT32(Emitters.Size()));
    Emitters.RemoveRange(i, i);
    emitter->Owner = nullptr;
}

void CSoundSystem::ApplyGain(CSoundEmitter* emitter)
{
    // The product is taken once from the current values, so a later change to Gain or GroupGain is
    // heard only after another call. With Gain 0.5, GroupMask 5 and gains of 0.8 and 0.5 in groups
    // 0 and 2, the source gets 0.2.
    G_ASSERT(emitter);
    if (!emitter->Owner)
        return;
    float gain = emitter->Gain;
    for (u32 i = 0; i < SOUND_GROUP_COUNT; i++)
        if (emitter->GroupMask & (1u << i))
            gain *= GroupGain[i];
    alSourcef(emitter->Source, AL_GAIN, gain);
}

void CSoundSystem::ForgetWaves()
{
    // The map holds dangling record pointers from the first delete until Clear, so nothing may
    // look up a path in between.
    GMapIterator<GString, SWaveRecord*> it(WaveCache);
    for (it.Begin(); it.current; it.Next())
    {
        alDeleteBuffers(1, &it.current->value->Buffer);
        delete it.current->value;
    }
    WaveCache.Clear();
}
