// The sound system on OpenAL Soft's wave-file output, each case in a child
// process of its own (the library reads its settings once per process): with
// no output file the device cannot open and the system runs silent; with one,
// what the game plays lands in the file.
#include "sound/Sound.h"
#include "tests/unit/SoundTestFiles.h"

#include <AL/al.h>
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

const std::string kData = SKELVARN_DATA_DIR;

[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "FAILED: %s\n", what);
    exit(1);
}

// Everything a game does with its sounds, on a system that could not open.
[[noreturn]] void RunSilent()
{
    setenv("ALSOFT_DRIVERS", "wave", 1);
    unsetenv("ALSOFT_CONF");
    if (g_SoundSystem.Init() != 0 || g_SoundSystem.Enabled)
        Fail("the device opened");
    CSoundEmitter effect, missing, music;
    if (g_SoundSystem.Load((kData + "/Sounds/sword-hit.wav").c_str(), &effect) != 1 ||
        g_SoundSystem.Load("Data/Sounds/none-such.wav", &missing) != 1 ||
        g_SoundSystem.Load("Data/Music/none-such.OGG", &music) != 1)
        Fail("a load did not report a first load");
    if (effect.Owner || missing.Owner || music.Owner || effect.Source || music.File)
        Fail("a silent load loaded something");
    effect.GroupMask = 1;
    effect.Gain = 0.5f;
    g_SoundSystem.ApplyGain(&effect);
    effect.Play();
    music.Loop = 1;
    music.Play();
    g_SoundSystem.Update(1.0f / 60.0f);
    if (g_SoundSystem.Load((kData + "/Music/skvrn.ogg").c_str(), &music) != 1)
        Fail("a reload reported a release");
    g_SoundSystem.Release(&effect);
    if (g_SoundSystem.Emitters.Size() || g_SoundSystem.Streaming.Size() || g_SoundSystem.WaveCache.root)
        Fail("the silent system kept something");
    g_SoundSystem.Shutdown();
    g_SoundSystem.Shutdown();
    fprintf(stderr, "went on\n");
    exit(0);
}

TEST(SoundDevice, WithoutADeviceTheGameGoesOnSilent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunSilent(), ::testing::ExitedWithCode(0),
                "^\\[\\]\nalcOpenDevice failed - default device could not be opened\n\n"
                "Do you want to continue without sound\\?\nwent on\n$");
}

// Plays the generated sword hit through the wave-file output, then the music for a moment.
[[noreturn]] void RunIntoFile(const std::string& conf)
{
    setenv("ALSOFT_DRIVERS", "wave", 1);
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    if (g_SoundSystem.Init() != 1)
        Fail("the wave output did not open");
    {
        CSoundEmitter hit, music;
        g_SoundSystem.Load((kData + "/Sounds/sword-hit.wav").c_str(), &hit);
        hit.GroupMask = 1;
        g_SoundSystem.ApplyGain(&hit);
        hit.Play();
        ALint state = AL_PLAYING;
        for (int i = 0; i < 200 && state == AL_PLAYING; i++)
        {
            usleep(10000);
            alGetSourcei(hit.Source, AL_SOURCE_STATE, &state);
        }
        if (state != AL_STOPPED)
            Fail("the sound did not play out");
        g_SoundSystem.Load((kData + "/Music/skvrn.ogg").c_str(), &music);
        music.GroupMask = 2;
        music.Loop = 1;
        g_SoundSystem.ApplyGain(&music);
        music.Play();
        for (int i = 0; i < 30; i++)
        {
            usleep(16667);
            g_SoundSystem.Update(1.0f / 60.0f);
        }
    }
    g_SoundSystem.Shutdown();
    exit(0);
}

// Peak and count of non-zero samples in the data chunk of a 16-bit or float WAV file.
void MeasureWave(const std::string& bytes, double* peak, size_t* loud)
{
    *peak = 0;
    *loud = 0;
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(bytes.compare(0, 4, "RIFF"), 0);
    int format = 0, bits = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        std::string id = bytes.substr(at, 4);
        u32 size;
        memcpy(&size, &bytes[at + 4], 4);
        if (id == "fmt ")
        {
            u16 tag, depth;
            memcpy(&tag, &bytes[at + 8], 2);
            memcpy(&depth, &bytes[at + 22], 2);
            format = tag;
            bits = depth;
            if (tag == 0xFFFE)
                memcpy(&format, &bytes[at + 32], 2);
        }
        if (id == "data")
        {
            size_t end = std::min(bytes.size(), at + 8 + (size_t)size);
            for (size_t i = at + 8; i + bits / 8 <= end; i += bits / 8)
            {
                double v = 0;
                if (format == 1 && bits == 16)
                {
                    s16 s;
                    memcpy(&s, &bytes[i], 2);
                    v = s / 32768.0;
                }
                else if (format == 3 && bits == 32)
                {
                    float f;
                    memcpy(&f, &bytes[i], 4);
                    v = f;
                }
                else
                {
                    FAIL() << "format " << format << " bits " << bits;
                }
                *peak = std::max(*peak, fabs(v));
                *loud += fabs(v) > 0.01;
            }
            return;
        }
        at += 8 + size + (size & 1);
    }
    FAIL() << "no data chunk";
}

TEST(SoundDevice, PlayedSoundsReachTheWaveFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = TestFolder_Make();  // the child, which runs this body again, writes here too
    std::string conf = dir + "/alsoft.conf", out = dir + "/out.wav";
    TestFolder_WriteFile(conf, "[wave]\nfile = " + out + "\n");
    EXPECT_EXIT(RunIntoFile(conf), ::testing::ExitedWithCode(0), "");
    double peak;
    size_t loud;
    MeasureWave(TestFolder_ReadFile(out), &peak, &loud);
    EXPECT_GT(peak, 0.2);
    EXPECT_GT(loud, 44100u / 4);  // the hit and half a second of music, in both channels
    TestFolder_Remove(dir);
}

}  // namespace
