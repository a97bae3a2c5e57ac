#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"
#include "sound/OggPages.h"
#include "core/Error.h"

#include <AL/al.h>
#include <cstring>

CSoundEmitter::CSoundEmitter()
    : Gain(1.0f), GroupMask(0), Source(0), Owner(nullptr), Buffers{0, 0}, File(nullptr), Info(nullptr),
      Loop(0), Started(0)
{
    memset(&Decoder, 0, sizeof(Decoder));
}

CSoundEmitter::~CSoundEmitter()
{
    if (Owner)
        Owner->Release(this);
}

void CSoundEmitter::OpenStream(const char* path)
{
    File = fopen(path, "rb");
    if (!File)
        C_FatalError("Ogg file %s is not found or accessible\n", path);
    // The pages are checked first: libogg corrupts its heap on some damaged framings.
    bool framed = Sound_OggPagesValid(File) && fseek(File, 0, SEEK_SET) == 0;
    if (!framed || ov_open(File, &Decoder, nullptr, 0) < 0)
    {
        fclose(File);
        File = nullptr;
        C_FatalError("Ogg loader could not parse the file (%s) - it is either damaged or too new for the format "
                     "to read or is not an ogg file\n", path);
    }
    Info = ov_info(&Decoder, -1);
    if (Info->channels > 2)
    {
        ov_clear(&Decoder);
        File = nullptr;
        Info = nullptr;
        C_FatalError("Ogg loader could not parse the file (%s) - it is either damaged or too new for the format "
                     "to read or is not an ogg file\n", path);
    }
    alGenBuffers(2, Buffers);
}

void CSoundEmitter::CloseStream()
{
    G_ASSERT(File);
    alDeleteBuffers(2, Buffers);
    ov_clear(&Decoder);
    File = nullptr;
    Info = nullptr;
}

int CSoundEmitter::FillBuffer(u32 buffer)
{
    static char block[SOUND_STREAM_BUFFER_BYTES];
    G_ASSERT(File);
    int filled = 0;
    while (filled < SOUND_STREAM_BUFFER_BYTES)
    {
        int section = 0;
        long got = ov_read(&Decoder, block + filled, SOUND_STREAM_BUFFER_BYTES - filled, 0, 2, 1, &section);
        if (got < 0)
        {
            C_Log("Ogg stream read error %d\n", (int)got);
            return -1;
        }
        if (got == 0)
            break;
        filled += (int)got;
    }
    if (filled == 0)
        return 0;
    ALenum format = Info->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    alBufferData(buffer, format, block, filled, (ALsizei)Info->rate);
    return 1;
}

void CSoundEmitter::Play()
{
    if (!Owner)
        return;
    if (File)
    {
        // Starting over: the queue of an earlier run is dropped, then only the
        // buffers that received samples are queued (a short file fills one).
        alSourceStop(Source);
        alSourcei(Source, AL_BUFFER, 0);
        ov_pcm_seek(&Decoder, 0);
        for (int i = 0; i < 2; i++)
        {
            int filled = FillBuffer(Buffers[i]);
            if (filled == 0 && Loop)
            {
                ov_pcm_seek(&Decoder, 0);
                filled = FillBuffer(Buffers[i]);
            }
            if (filled == 1)
                alSourceQueueBuffers(Source, 1, &Buffers[i]);
        }
        Started = 1;
    }
    alSourcePlay(Source);
}

static ALint SourceValue(u32 source, ALenum what)
{
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

int CSoundEmitter::RefillFront(int count, int* requeued)
{
    int result = 1;
    for (; count > 0; count--)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(Source, 1, &buffer);
        if (!buffer)
            return result;
        result = FillBuffer(buffer);
        if (result == 0)
        {
            if (!Loop)
                return 0;  // the buffer stays off: the source plays out what is queued
            ov_pcm_seek(&Decoder, 0);
            result = FillBuffer(buffer);
        }
        alSourceQueueBuffers(Source, 1, &buffer);  // after a read error with its old samples
        (*requeued)++;
    }
    return result;
}

int CSoundEmitter::UpdateStream()
{
    G_ASSERT(File);
    ALint processed = SourceValue(Source, AL_BUFFERS_PROCESSED);
    if (processed <= 0)
        return 1;
    int requeued = 0;
    int result = RefillFront(processed, &requeued);
    ALint state = SourceValue(Source, AL_SOURCE_STATE);
    if (!Started || requeued == 0 || state == AL_PLAYING)
        return result;
    // A source that ran dry has played every buffer on its queue. One that ran
    // dry while this update refilled the front still holds played buffers ahead
    // of the new ones, which a restart would play again: they are refilled too.
    int stale = SourceValue(Source, AL_BUFFERS_QUEUED) - requeued;
    if (state == AL_STOPPED && stale > 0)
        result = RefillFront(stale, &requeued);
    alSourcePlay(Source);
    return result;
}
