// Ogg Vorbis streaming through OpenAL Soft's loopback device: the test renders
// the mix itself, one fixed step of samples before each sound update, and
// compares what was heard with the file's own decoded samples.
#include "sound/Sound.h"
#include "tests/unit/SoundTestFiles.h"

#include <AL/al.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const int kStepFrames = 44100 / 60;
const int kStereoBufferFrames = SOUND_STREAM_BUFFER_BYTES / 4;

class SoundStream : public TempFolderTest
{
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);  // OpenAL reads its settings once: the same for every case
        TempFolderTest::SetUp();
        auto openLoopback = (LPALCLOOPBACKOPENDEVICESOFT)alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT");
        render = (LPALCRENDERSAMPLESSOFT)alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
        ASSERT_TRUE(openLoopback && render);
        ALCdevice* device = openLoopback(nullptr);
        ASSERT_NE(device, nullptr);
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, 44100, 0};
        ALCcontext* context = alcCreateContext(device, attributes);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(alcMakeContextCurrent(context));
        g_SoundSystem.Device = device;
        g_SoundSystem.Context = context;
        g_SoundSystem.Enabled = 1;
        for (float& gain : g_SoundSystem.GroupGain)
            gain = 1.0f;
        alutInitWithoutContext(nullptr, nullptr);
    }
    void TearDown() override
    {
        g_SoundSystem.Shutdown();
        TempFolderTest::TearDown();
    }

    // Writes a tone of the given length as an Ogg file and loads it into e,
    // set up so that the mix carries its samples unchanged.
    void LoadStream(CSoundEmitter& e, int channels, int rate, int frames, int loop)
    {
        std::string path = dir + "/tone" + std::to_string(files++) + ".ogg";
        SoundTest_WriteOgg(path, SoundTest_Tone(channels, rate, frames, 441.0), channels, rate);
        ASSERT_EQ(g_SoundSystem.Load(path.c_str(), &e), 1);
        e.Loop = loop;
        e.GroupMask = 2;
        alSourcei(e.Source, AL_LOOPING, AL_FALSE);
        alSourcei(e.Source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        g_SoundSystem.ApplyGain(&e);
        ASSERT_EQ(ov_pcm_total(&e.Decoder, -1), frames);
        decoded = Decode(path);
        ASSERT_EQ(decoded.size(), (size_t)frames * channels);
    }
    // The file's samples as the decoder gives them, scaled to [-1, 1).
    static std::vector<float> Decode(const std::string& path)
    {
        OggVorbis_File file;
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_EQ(ov_open(f, &file, nullptr, 0), 0);
        std::vector<float> out;
        short block[4096];
        int section = 0;
        long got;
        while ((got = ov_read(&file, (char*)block, sizeof(block), 0, 2, 1, &section)) > 0)
            for (long i = 0; i < got / 2; i++)
                out.push_back(block[i] / 32768.0f);
        ov_clear(&file);
        return out;
    }
    // Mixes frames of stereo output.
    std::vector<float> Render(int frames)
    {
        std::vector<float> out((size_t)frames * 2);
        render(g_SoundSystem.Device, out.data(), frames);
        return out;
    }
    // One fixed step: a step of samples is heard, then the sound update runs.
    void Step()
    {
        std::vector<float> out = Render(kStepFrames);
        heard.insert(heard.end(), out.begin(), out.end());
        g_SoundSystem.Update(1.0f / 60.0f);
    }
    static ALint State(const CSoundEmitter& e)
    {
        ALint state = 0;
        alGetSourcei(e.Source, AL_SOURCE_STATE, &state);
        return state;
    }
    static ALint Queued(const CSoundEmitter& e)
    {
        ALint queued = 0;
        alGetSourcei(e.Source, AL_BUFFERS_QUEUED, &queued);
        return queued;
    }
    // count stereo frames of the file from frame from on: repeated round the
    // file (repeat) or, past its end, silence.
    std::vector<float> FileFrames(long from, long count, bool repeat) const
    {
        std::vector<float> out;
        long frames = (long)decoded.size() / 2;
        for (long t = from; t < from + count; t++)
            for (int c = 0; c < 2; c++)
                out.push_back(repeat || t < frames ? decoded[(t % frames) * 2 + c] : 0.0f);
        return out;
    }
    // Frames of heard that differ from want, and the first of them in *first.
    int Mismatches(const std::vector<float>& want, long* first = nullptr) const
    {
        EXPECT_EQ(heard.size(), want.size());
        int bad = 0;
        for (size_t t = 0; t < heard.size() / 2 && t < want.size() / 2; t++)
        {
            if (fabsf(heard[t * 2] - want[t * 2]) > 1e-5f || fabsf(heard[t * 2 + 1] - want[t * 2 + 1]) > 1e-5f)
            {
                if (first && bad == 0)
                    *first = (long)t;
                bad++;
            }
        }
        return bad;
    }
    // heard against the file from its first frame on.
    int Mismatches(bool repeat) const
    {
        return Mismatches(FileFrames(0, (long)heard.size() / 2, repeat));
    }
    // Root mean square of the heard frames [from, to).
    float Level(size_t from, size_t to) const
    {
        double sum = 0;
        for (size_t i = from * 2; i < to * 2 && i < heard.size(); i++)
            sum += heard[i] * heard[i];
        return (float)sqrt(sum / (2.0 * (to - from)));
    }

    int files = 0;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::vector<float> decoded;  // the loaded file's samples
    std::vector<float> heard;    // the stereo mix of every step so far
};

TEST_F(SoundStream, ALoopRestartsFromItsFirstSampleWithoutAGap)
{
    // Shorter than a buffer: both buffers hold the whole file. One and a half
    // buffers: a full buffer, the rest, then frame 0 again. Two and a half: the
    // rewind must refill a buffer that held the middle.
    for (int frames : {4000, kStereoBufferFrames * 3 / 2, kStereoBufferFrames * 5 / 2})
    {
        CSoundEmitter e;
        LoadStream(e, 2, 44100, frames, 1);
        e.Play();
        EXPECT_EQ(e.Started, 1);
        EXPECT_EQ(Queued(e), 2);
        heard.clear();
        int steps = std::max(frames * 7 / 2, kStereoBufferFrames * 3) / kStepFrames;
        for (int i = 0; i < steps; i++)
        {
            Step();
            ASSERT_EQ(State(e), AL_PLAYING) << "stopped in step " << i;
        }
        EXPECT_EQ(Mismatches(true), 0) << frames;
        EXPECT_EQ(Queued(e), 2);
    }
}

TEST_F(SoundStream, WithoutLoopTheStreamStopsAndUnqueues)
{
    // Buffer ends lie inside steps, never on a step boundary.
    for (int frames : {4000, kStereoBufferFrames * 3 / 2})
    {
        CSoundEmitter e;
        LoadStream(e, 2, 44100, frames, 0);
        e.Play();
        EXPECT_EQ(Queued(e), frames > kStereoBufferFrames ? 2 : 1);
        heard.clear();
        const int steps = frames * 2 / kStepFrames;
        for (int i = 0; i < steps; i++)
        {
            ALint before = Queued(e);
            std::vector<float> out = Render(kStepFrames);
            heard.insert(heard.end(), out.begin(), out.end());
            // The update after a buffer has played out finds the file at its end.
            bool bufferEnded = false;
            for (int end = kStereoBufferFrames; end < frames + kStereoBufferFrames; end += kStereoBufferFrames)
                bufferEnded |= i * kStepFrames < std::min(end, frames) && std::min(end, frames) <= (i + 1) * kStepFrames;
            EXPECT_EQ(e.UpdateStream(), bufferEnded ? 0 : 1) << frames << " step " << i;
            EXPECT_EQ(before - Queued(e), bufferEnded ? 1 : 0) << frames << " step " << i;
        }
        EXPECT_EQ(State(e), AL_STOPPED);
        EXPECT_EQ(Mismatches(false), 0) << frames;  // the whole file once, then silence
        EXPECT_EQ(Queued(e), 0);

        e.Play();  // a stopped stream plays again from its start
        heard.clear();
        for (int i = 0; i < steps; i++)
            Step();
        EXPECT_EQ(Mismatches(false), 0) << frames;
    }
}

TEST_F(SoundStream, AStarvedSourceResumesWhereItStopped)
{
    // A stall of more than two buffers: the source plays out its queue, stays
    // silent for the rest of the stall, and the next update must go on with the
    // frames that follow the last one heard, never a buffer heard before.
    // Without Loop, the rest of the file plays once after the stall.
    const int B = kStereoBufferFrames, file = B * 3;
    struct Case { int stepsBefore, stallFrames, loop; };
    const Case cases[] = {{0, B * 2 + 1000, 1}, {30, 44100, 1}, {10, 44100 * 3, 1}, {60, B * 4 + 7, 1},
                          {0, B * 2 + 1000, 0}};
    for (const Case& c : cases)
    {
        CSoundEmitter e;
        LoadStream(e, 2, 44100, file, c.loop);
        e.Play();
        heard.clear();
        for (int i = 0; i < c.stepsBefore; i++)
            Step();
        std::vector<float> stall = Render(c.stallFrames);
        heard.insert(heard.end(), stall.begin(), stall.end());
        ASSERT_EQ(State(e), AL_STOPPED) << c.stepsBefore;
        const long stallEnd = (long)heard.size() / 2;
        // Every step before the stall recycled the buffers that had played out,
        // so two full buffers lay ahead of the last one finished.
        const long played = (long)(c.stepsBefore * kStepFrames / B + 2) * B;
        g_SoundSystem.Update(1.0f / 60.0f);
        EXPECT_EQ(State(e), AL_PLAYING);
        for (int i = 0; i < 100; i++)
        {
            Step();
            ASSERT_TRUE(State(e) == AL_PLAYING || !c.loop) << "stopped in step " << i;
        }
        std::vector<float> want = FileFrames(0, played, true);
        want.resize((size_t)stallEnd * 2, 0.0f);
        std::vector<float> after = FileFrames(played, (long)heard.size() / 2 - stallEnd, c.loop);
        want.insert(want.end(), after.begin(), after.end());
        long first = -1;
        EXPECT_EQ(Mismatches(want, &first), 0) << c.stepsBefore << " steps, first wrong frame " << first
                                               << ", stall from " << played << " to " << stallEnd;
        EXPECT_EQ(Queued(e), c.loop ? 2 : 0);
    }
}

TEST_F(SoundStream, StreamsAreFedOnlyWhileTheSystemIsEnabled)
{
    CSoundEmitter e;
    LoadStream(e, 2, 44100, kStereoBufferFrames * 4, 0);
    e.Play();
    g_SoundSystem.Enabled = 0;
    Render(kStereoBufferFrames + 100);
    g_SoundSystem.Update(1.0f / 60.0f);
    ALint processed = 0;
    alGetSourcei(e.Source, AL_BUFFERS_PROCESSED, &processed);
    EXPECT_EQ(processed, 1);  // nothing was unqueued
    Render(kStereoBufferFrames);
    g_SoundSystem.Update(1.0f / 60.0f);
    EXPECT_EQ(State(e), AL_STOPPED);

    g_SoundSystem.Enabled = 1;
    g_SoundSystem.Update(1.0f / 60.0f);
    EXPECT_EQ(State(e), AL_PLAYING);
    EXPECT_EQ(Queued(e), 2);
}

TEST_F(SoundStream, FormatAndRateComeFromTheFile)
{
    struct Case { int channels, rate, bufferFrames; };
    const Case cases[] = {{1, 22050, 32768}, {2, 44100, 16384}, {1, 48000, 32768}, {2, 32000, 16384}};
    for (const Case& c : cases)
    {
        CSoundEmitter e;
        LoadStream(e, c.channels, c.rate, c.bufferFrames * 5 / 2, 0);
        alSourcei(e.Source, AL_DIRECT_CHANNELS_SOFT, AL_FALSE);
        e.Play();
        EXPECT_EQ(e.Info->channels, c.channels);
        EXPECT_EQ(e.Info->rate, c.rate);
        EXPECT_EQ(Queued(e), 2);
        for (u32 buffer : e.Buffers)
        {
            ALint channels = 0, bits = 0, rate = 0, size = 0;
            alGetBufferi(buffer, AL_CHANNELS, &channels);
            alGetBufferi(buffer, AL_BITS, &bits);
            alGetBufferi(buffer, AL_FREQUENCY, &rate);
            alGetBufferi(buffer, AL_SIZE, &size);
            EXPECT_EQ(channels, c.channels) << c.rate;
            EXPECT_EQ(bits, 16);
            EXPECT_EQ(rate, c.rate);
            EXPECT_EQ(size, SOUND_STREAM_BUFFER_BYTES);
        }
        heard.clear();
        Step();
        EXPECT_GT(Level(0, kStepFrames), 0.05f) << c.rate;  // it is heard
    }
}

TEST_F(SoundStream, AReadErrorIsLoggedAndStreamingGoesOn)
{
    const int frames = kStereoBufferFrames * 6;
    std::vector<float> noisy = SoundTest_Tone(2, 44100, frames, 441.0);
    u32 seed = 1;
    for (float& v : noisy)
    {
        seed = seed * 1664525u + 1013904223u;
        v += (float)(seed >> 8) / 16777216.0f * 0.2f - 0.1f;  // noise spreads the file over many pages
    }
    std::string path = dir + "/noisy.ogg";
    SoundTest_WriteOgg(path, noisy, 2, 44100);
    std::string bytes = TestFolder_ReadFile(path);
    ASSERT_GT(bytes.size(), 30000u);

    // A file damaged on disk once it is open (a damaged framing is refused at the open):
    // one page past the first two buffers.
    CSoundEmitter e;
    ASSERT_EQ(g_SoundSystem.Load(path.c_str(), &e), 1);
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    long at = (long)(bytes.size() * 3 / 5);
    ASSERT_EQ(fseek(f, at, SEEK_SET), 0);
    fputc((unsigned char)bytes[at] ^ 0x55, f);
    fclose(f);
    e.Play();
    testing::internal::CaptureStdout();
    int playing = 0;
    for (int i = 0; i < frames / kStepFrames + 60; i++)
    {
        Step();
        playing += State(e) == AL_PLAYING;
    }
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Ogg stream read error -3\n"), std::string::npos) << log;
    EXPECT_GT(playing * kStepFrames, frames * 4 / 5);  // it went on to the end
    EXPECT_EQ(State(e), AL_STOPPED);
}

}  // namespace
