// The sound system on OpenAL Soft's null output: the WAV cache, the extension
// rules, group gains, reloads, releases and the fatal paths.
#include "sound/Sound.h"
#include "tests/unit/SoundTestFiles.h"

#include <AL/al.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <cstdlib>

namespace {

const std::string kData = SKELVARN_DATA_DIR;

// Runs in a temporary folder (error.log lands there) with the system open on the null output.
class SoundSystem : public SoundSystemTest
{
protected:
    // A small WAV or Ogg file of a tone in the test folder.
    std::string Wave(const std::string& name)
    {
        // The file goes into dir but the bare name is returned: the tests pass it to Load as a
        // relative path, which resolves because they run inside that folder.
        SoundTest_WriteWave(dir + "/" + name, SoundTest_Tone(1, 22050, 2000, 440.0), 22050);
        return name;
    }
    std::string Ogg(const std::string& name, int channels = 2)
    {
        SoundTest_WriteOgg(dir + "/" + name, SoundTest_Tone(channels, 44100, 8000, 440.0), channels, 44100);
        return name;
    }
    // Reads the buffer attached to the source back from OpenAL rather than from the emitter. The
    // value starts at 0, OpenAL's name for no buffer.
    static ALint BufferOf(const CSoundEmitter& e)
    {
        ALint buffer = 0;
        alGetSourcei(e.Source, AL_BUFFER, &buffer);
        return buffer;
    }
    // Walks the whole cache, one record per distinct WAV path. The iterator stands on an entry
    // until current turns null.
    static int CachedWaves()
    {
        int n = 0;
        GMapIterator<GString, SWaveRecord*> it(g_SoundSystem.WaveCache);
        for (it.Begin(); it.current; it.Next())
            n++;
        return n;
    }
    // Counts the entries of the process's descriptor folder. The total also includes the dot
    // entries and the descriptor opendir itself holds, so only the difference between two calls
    // means anything.
    static int OpenFiles()
    {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (d && readdir(d))
            n++;
        if (d)
            closedir(d);
        return n;
    }
};

// Three loads of two paths must give three sources but two buffers, and WAV emitters must stay out
// of the Streaming list.
TEST_F(SoundSystem, OnePathSharesOneBuffer)
{
    std::string hit = kData + "/Sounds/snow-hit-1.wav";
    CSoundEmitter a, b, c;
    EXPECT_EQ(g_SoundSystem.Load(hit.c_str(), &a), 1);
    EXPECT_EQ(g_SoundSystem.Load(hit.c_str(), &b), 1);
    EXPECT_EQ(g_SoundSystem.Load((kData + "/Sounds/sword-hit.wav").c_str(), &c), 1);
    EXPECT_NE(BufferOf(a), 0);
    EXPECT_EQ(BufferOf(a), BufferOf(b));
    EXPECT_NE(BufferOf(a), BufferOf(c));
    EXPECT_NE(a.Source, b.Source);
    EXPECT_EQ(CachedWaves(), 2);
    ASSERT_EQ(g_SoundSystem.Emitters.Size(), 3u);
    EXPECT_EQ(g_SoundSystem.Emitters[0], &a);
    EXPECT_EQ(g_SoundSystem.Emitters[2], &c);
    EXPECT_EQ(g_SoundSystem.Streaming.Size(), 0u);

    g_SoundSystem.Release(&a);
    EXPECT_EQ(a.Owner, nullptr);
    EXPECT_TRUE(alIsBuffer(BufferOf(b)));  // the cached buffer outlives its emitters
    // Releasing the first of a, b, c must close the gap and keep load order: b moves to index 0.
    // Moving the last emitter into the hole would put c there.
    ASSERT_EQ(g_SoundSystem.Emitters.Size(), 2u);
    EXPECT_EQ(g_SoundSystem.Emitters[0], &b);
}

TEST_F(SoundSystem, ExtensionsInAnyCase)
{
    struct Case { std::string name; bool stream; };
    // Only the text after the last dot picks the loader, so c.d.Wav is a WAV.
    const Case cases[] = {{Wave("a.wav"), false}, {Wave("b.WAV"), false}, {Wave("c.d.Wav"), false},
                          {Ogg("d.ogg"), true},   {Ogg("e.OGG"), true},   {Ogg("f.oGg"), true}};
    for (const Case& c : cases)
    {
        CSoundEmitter e;
        // Values other than the defaults, set before Load, show that loading resets them to 1.0
        // and 0.
        e.Gain = 0.5f;
        e.GroupMask = 4;
        EXPECT_EQ(g_SoundSystem.Load(c.name.c_str(), &e), 1) << c.name;
        EXPECT_EQ(e.Owner, &g_SoundSystem) << c.name;
        EXPECT_TRUE(alIsSource(e.Source)) << c.name;
        EXPECT_EQ(e.File != nullptr, c.stream) << c.name;
        EXPECT_EQ(g_SoundSystem.Streaming.Size(), c.stream ? 1u : 0u) << c.name;
        EXPECT_EQ(e.Gain, 1.0f);
        EXPECT_EQ(e.GroupMask, 0u);
    }
    // Each emitter was destroyed at the end of its pass, which also took it off the lists. That is
    // why the Streaming count above is never more than 1.
    EXPECT_EQ(g_SoundSystem.Emitters.Size(), 0u);
}

// Bit n of GroupMask selects GroupGain[n], and the source gain is the emitter's own gain times
// every selected group.
TEST_F(SoundSystem, GainsMultiplyAcrossTheGroupsOfTheMask)
{
    CSoundEmitter e;
    g_SoundSystem.Load(Wave("g.wav").c_str(), &e);
    e.Gain = 0.8f;
    e.GroupMask = 3;
    g_SoundSystem.ApplyGain(&e);
    ALfloat gain = 0;
    alGetSourcef(e.Source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.8f);  // every group at 1.0 after Init

    g_SoundSystem.GroupGain[0] = 0.5f;
    g_SoundSystem.GroupGain[1] = 0.25f;
    g_SoundSystem.GroupGain[5] = 0.9f;
    g_SoundSystem.GroupGain[31] = 0.4f;
    struct Case { u32 mask; float expected; };
    // With the gains above, mask 3 gives 0.8 * 0.5 * 0.25 = 0.1, and the full mask gives 0.036
    // because the untouched groups multiply by 1.0. Mask 0 selects no group and leaves 0.8, as
    // does bit 7, whose group is still at 1.0. Bit 31 checks the top end of the mask.
    const Case cases[] = {
        {0, 0.8f},
        {1, 0.8f * 0.5f},
        {2, 0.8f * 0.25f},
        {3, 0.8f * 0.5f * 0.25f},
        {(1u << 5) | (1u << 31), 0.8f * 0.9f * 0.4f},
        {0xFFFFFFFFu, 0.8f * 0.5f * 0.25f * 0.9f * 0.4f},
        {1u << 7, 0.8f},
    };
    for (const Case& c : cases)
    {
        e.GroupMask = c.mask;
        g_SoundSystem.ApplyGain(&e);
        alGetSourcef(e.Source, AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, c.expected) << std::hex << c.mask;
    }
}

// Load returns 1 for an emitter that was empty and 0 for one it had to release first, so 0 here is
// not a failure. The emitter must stay listed once however often it is reloaded.
TEST_F(SoundSystem, ReloadReleasesFirst)
{
    CSoundEmitter e;
    std::string a = Wave("a.wav"), b = Wave("b.wav"), music = Ogg("m.ogg");
    EXPECT_EQ(g_SoundSystem.Load(a.c_str(), &e), 1);
    e.Gain = 0.3f;
    e.GroupMask = 1;
    EXPECT_EQ(g_SoundSystem.Load(b.c_str(), &e), 0);
    EXPECT_EQ(BufferOf(e), (ALint)g_SoundSystem.WaveCache.Find(GString(b.c_str()))->value->Buffer);
    EXPECT_EQ(e.Gain, 1.0f);
    EXPECT_EQ(e.GroupMask, 0u);
    ASSERT_EQ(g_SoundSystem.Emitters.Size(), 1u);

    EXPECT_EQ(g_SoundSystem.Load(music.c_str(), &e), 0);
    EXPECT_NE(e.File, nullptr);
    EXPECT_EQ(g_SoundSystem.Emitters.Size(), 1u);
    ASSERT_EQ(g_SoundSystem.Streaming.Size(), 1u);
    // The names are copied now so that OpenAL can be asked about them after the reload has given
    // the emitter up as a stream.
    u32 buffers[2] = {e.Buffers[0], e.Buffers[1]};

    EXPECT_EQ(g_SoundSystem.Load(a.c_str(), &e), 0);
    EXPECT_EQ(e.File, nullptr);
    EXPECT_EQ(e.Info, nullptr);
    EXPECT_EQ(g_SoundSystem.Streaming.Size(), 0u);
    EXPECT_EQ(g_SoundSystem.Emitters.Size(), 1u);
    // Stream buffers belong to their emitter and are deleted with it, unlike the WAV buffers held
    // by the cache.
    EXPECT_FALSE(alIsBuffer(buffers[0]));
    EXPECT_FALSE(alIsBuffer(buffers[1]));
}

TEST_F(SoundSystem, StreamReleaseClosesItsFileAndFreesItsBuffers)
{
    std::string music = Ogg("m.ogg");
    CSoundEmitter other, e;
    g_SoundSystem.Load(Ogg("n.ogg").c_str(), &other);
    // Taken after the other stream is open, so the counts below differ only by the file of e.
    int files = OpenFiles();
    g_SoundSystem.Load(music.c_str(), &e);
    EXPECT_EQ(OpenFiles(), files + 1);
    ASSERT_EQ(g_SoundSystem.Streaming.Size(), 2u);
    // Playing puts buffers on the source's queue. OpenAL refuses to delete a buffer that is still
    // attached to a source, so the release has to detach them or delete the source first.
    e.Play();
    u32 source = e.Source, buffers[2] = {e.Buffers[0], e.Buffers[1]};
    g_SoundSystem.Release(&e);
    EXPECT_EQ(OpenFiles(), files);
    EXPECT_FALSE(alIsSource(source));
    EXPECT_FALSE(alIsBuffer(buffers[0]));
    EXPECT_FALSE(alIsBuffer(buffers[1]));
    EXPECT_EQ(e.File, nullptr);
    EXPECT_EQ(e.Info, nullptr);
    EXPECT_EQ(e.Owner, nullptr);
    ASSERT_EQ(g_SoundSystem.Streaming.Size(), 1u);
    EXPECT_EQ(g_SoundSystem.Streaming[0], &other);
}

TEST_F(SoundSystem, ReleasingWhatIsNotLoadedIsFatal)
{
    // The emitter never loaded also goes out of scope here without ending the test, so the
    // destructor must not release an emitter that has no owner.
    CSoundEmitter never, wave, stream;
    g_SoundSystem.Load(Wave("a.wav").c_str(), &wave);
    g_SoundSystem.Release(&wave);
    g_SoundSystem.Load(Ogg("m.ogg").c_str(), &stream);
    g_SoundSystem.Release(&stream);
    struct Case { const char* name; CSoundEmitter* emitter; };
    const Case cases[] = {{"never loaded", &never}, {"null", nullptr}, {"a released WAV", &wave},
                          {"a released stream", &stream}};
    for (const Case& c : cases)
        EXPECT_EXIT(g_SoundSystem.Release(c.emitter), ::testing::ExitedWithCode(222),
                    "Damaged Sound Emitter found or emitter is released twice...\n") << c.name;
}

TEST_F(SoundSystem, BadPathsAndFilesAreFatal)
{
    Wave("sound.wav");
    TestFolder_WriteFile(dir + "/text.wav", "not a sound at all");
    TestFolder_WriteFile(dir + "/text.ogg", "not a sound at all either");
    // A valid WAV under an Ogg name: the extension alone chooses the loader, which then rejects
    // the contents.
    rename((dir + "/sound.wav").c_str(), (dir + "/sound.ogg").c_str());
    // Three channels are valid Vorbis, yet the loader accepts only what it can stream and reports
    // this file as unparsable.
    SoundTest_WriteOgg(dir + "/three.ogg", SoundTest_Tone(3, 44100, 4000, 300.0), 3, 44100);
    const std::string check = "-ASSERT-\nThis test expression is false:\next.Size\\(\\) == 3";
    const std::string parse = " - it is either damaged or too new for the format to read or is not an ogg file\n";
    struct Case { const char* path; std::string message; };
    // The extension must be three characters long before its spelling is looked at: sound.wa has
    // 2, sound.wave 4 and sound. has 0. Without a dot the whole name counts as the extension, so
    // sound fails the length check with 5, while abc passes it and is refused as an unknown
    // format.
    const Case cases[] = {
        {"sound.wa", check},
        {"sound.wave", check},
        {"sound", check},
        {"folder.wav/sound", check},
        {"sound.", check},
        {"abc", "Unknown file format - file cannot be loaded - abc\n"},
        {"sound.mp3", "Unknown file format - file cannot be loaded - sound.mp3\n"},
        {"sound.wab", "Unknown file format - file cannot be loaded - sound.wab\n"},
        {"missing.wav", "Trying to load a bad wave file - missing.wav\nEither it doesn't exist, or it's in wrong "
                        "format, or it's damaged.\n"},
        {"text.wav", "Trying to load a bad wave file - text.wav\n"},
        {"missing.ogg", "Ogg file missing.ogg is not found or accessible\n"},
        {"text.ogg", "Ogg loader could not parse the file \\(text.ogg\\)" + parse},
        {"sound.ogg", "Ogg loader could not parse the file \\(sound.ogg\\)" + parse},
        {"three.ogg", "Ogg loader could not parse the file \\(three.ogg\\)" + parse},
    };
    for (const Case& c : cases)
    {
        CSoundEmitter e;
        EXPECT_EXIT(g_SoundSystem.Load(c.path, &e), ::testing::ExitedWithCode(222), c.message) << c.path;
    }
}

TEST_F(SoundSystem, ShutsDownTwiceAndOpensAgain)
{
    std::string a = Wave("a.wav");
    {
        // The inner scope destroys the emitter while the device is still open. The case of one
        // that outlives the shutdown has its own test below.
        CSoundEmitter e;
        g_SoundSystem.Load(a.c_str(), &e);
    }
    g_SoundSystem.Shutdown();
    EXPECT_EQ(g_SoundSystem.Enabled, 0);
    EXPECT_EQ(g_SoundSystem.Device, nullptr);
    EXPECT_EQ(g_SoundSystem.Context, nullptr);
    EXPECT_EQ(CachedWaves(), 0);  // the buffers went with the device
    // The second call finds Device and Context already null and must leave them so.
    g_SoundSystem.Shutdown();
    EXPECT_EQ(g_SoundSystem.Enabled, 0);
    EXPECT_EQ(g_SoundSystem.Device, nullptr);

    ASSERT_EQ(g_SoundSystem.Init(), 1);
    CSoundEmitter e;
    g_SoundSystem.Load(a.c_str(), &e);
    // A cache record kept across the shutdown would hand out a buffer name from the closed device.
    // The empty cache forces the file to be loaded again.
    EXPECT_TRUE(alIsBuffer(BufferOf(e)));
    EXPECT_EQ(CachedWaves(), 1);
}

TEST_F(SoundSystem, DestroyingALoadedEmitterReleasesIt)
{
    {
        CSoundEmitter wave, stream;
        g_SoundSystem.Load(Wave("a.wav").c_str(), &wave);
        g_SoundSystem.Load(Ogg("m.ogg").c_str(), &stream);
        EXPECT_EQ(g_SoundSystem.Emitters.Size(), 2u);
    }
    EXPECT_EQ(g_SoundSystem.Emitters.Size(), 0u);
    EXPECT_EQ(g_SoundSystem.Streaming.Size(), 0u);
}

TEST_F(SoundSystem, AnEmitterLeftLoadedAtShutdownIsReleasedSafely)
{
    CSoundEmitter wave, stream;
    g_SoundSystem.Load(Wave("a.wav").c_str(), &wave);
    g_SoundSystem.Load(Ogg("m.ogg").c_str(), &stream);
    stream.Play();
    // Counted while the stream holds its file open, hence one fewer at the end.
    int files = OpenFiles();
    g_SoundSystem.Shutdown();
    // The device and context are gone by now, but Release must still close the file, take the
    // emitter off both lists and clear its owner. With the owner cleared, the destructors at the
    // end of the test do not release a second time, which would be fatal.
    g_SoundSystem.Release(&stream);
    g_SoundSystem.Release(&wave);
    EXPECT_EQ(OpenFiles(), files - 1);
    EXPECT_EQ(g_SoundSystem.Emitters.Size(), 0u);
    EXPECT_EQ(g_SoundSystem.Streaming.Size(), 0u);
    EXPECT_EQ(stream.Owner, nullptr);
}

}  // namespace
