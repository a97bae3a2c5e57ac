// A scripted ride on a shipped terrain with the sound system on OpenAL Soft's
// wave-file output, in a child process of its own (the library reads its
// driver settings once per process). The child steps the level in real time as
// the main loop does, pushes downhill, swings at a tree and once at nothing,
// and logs the device's sample clock around each step. The parent then finds
// each sound in the recording by correlating it with the sound's own samples
// where the ride played it: the slide and the music window by window, the
// swish at both swings, the sword hit only at the swing that cut.
// SKELVARN_RIDE_REPORT=1 prints the recording's level and the matches per 100 ms.
#include "core/InputAction.h"
#include "game/GameState.h"
#include "game/Rider.h"
#include "game/Tree.h"
#include "render/GameMesh.h"
#include "sound/Sound.h"
#include "tests/gl/LevelFixture.h"
#include "tests/gl/WaveMatch.h"
#include "world/GameTerrain.h"

#include <AL/alc.h>
#include <AL/alext.h>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

const s32 kUp = 273, kSpace = 32;
const float kDt = 1.0f / 60;
const int kSteps = 180;            // three seconds of riding
const int kSwings[2] = {60, 120};  // the steps that press Space: the first at a tree
const size_t kWindow = 4410;       // 100 ms at 44.1 kHz
const size_t kPad = 2048;          // two mixing periods either side of a step
const std::string kData = SKELVARN_DATA_DIR;

[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "FAILED: %s\n", what);
    exit(1);
}

// The sample the device mixes next.
long long Ride_Clock()
{
    static LPALCGETINTEGER64VSOFT get =
        (LPALCGETINTEGER64VSOFT)alcGetProcAddress(g_SoundSystem.Device, "alcGetInteger64vSOFT");
    ALCint64SOFT ns = 0;
    get(g_SoundSystem.Device, ALC_DEVICE_CLOCK_SOFT, 1, &ns);
    return (ns * 44100 + 500000000LL) / 1000000000LL;
}

void Ride_SleepUntil(const timespec& start, int step)
{
    long long ns = start.tv_nsec + (long long)step * 1000000000LL / 60;
    timespec at = {start.tv_sec + (time_t)(ns / 1000000000LL), (long)(ns % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR)
    {}
}

// What the child's ride played, in samples of the recording.
struct SRideLog
{
    long long riderFrom = 0, riderTo = 0;  // the rider (slide and music start) was built in between
    std::vector<long long> stepFrom, stepTo;
    std::vector<float> slideGain;  // the slide's gain after each step
    std::vector<int> swishSteps, hitSteps;
    int treesCut = 0;
};

class RideSoundGL : public LevelGLTest
{
protected:
    std::string conf, out, logPath;

    void SetUp() override
    {
        LevelGLTest::SetUp();
        for (const char* sub : {"Sounds", "Music", "Terrains"})
        {
            if (symlink((kData + "/" + sub).c_str(), (std::string("Data/") + sub).c_str()))
            {
                ASSERT_EQ(errno, EEXIST) << sub;
            }
        }
        GMesh* rock = Mesh_Load(GString("Data/Models/Rock.mdd"));
        Mesh_AddCopy(GString(TREE_MESH_NAME), *rock);
        Mesh_Release(rock);
        conf = folder->path + "/alsoft.conf";
        out = folder->path + "/ride.wav";
        logPath = folder->path + "/ride.log";
        TestFolder_WriteFile(conf, "[wave]\nfile = " + out + "\n");
    }
    void TearDown() override
    {
        GMesh* tree = Mesh_Load(GString(TREE_MESH_NAME));
        Mesh_Release(tree);
        Mesh_Release(tree);
        LevelGLTest::TearDown();
    }

    // One fixed step as the main loop runs it: input, the level, the streams.
    static void Step(std::vector<std::pair<s32, int>> events)
    {
        Input_UpdateActions();
        for (auto& e : events)
            Input_OnKey(e.first, e.second);
        g_Level->Update(kDt);
        g_SoundSystem.Update(kDt);
    }

    // The child: the ride on the wave output, its log written to logPath.
    [[noreturn]] void Ride()
    {
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        Load("KVMF\nterrain file=Data/Terrains/Level1.trn sx=2000 sy=2000 sz=1000\n");
        if (!g_Level->Terrain)
            Fail("no terrain");
        if (g_SoundSystem.Init() != 1 || !alcIsExtensionPresent(g_SoundSystem.Device, "ALC_SOFT_device_clock"))
            Fail("the wave output did not open with a device clock");
        g_GameState = GS_Playing;
        g_TreesCut = 0;
        FILE* log = fopen(logPath.c_str(), "w");
        GPropertyMap props;
        props[GString("Position")].Format(128, "0;1650;%f", g_Level->Terrain->GetHeight(0, 1650) + 3.0f);
        long long from = Ride_Clock();
        CRider* rider = (CRider*)CreateEntity("Rider", props);
        fprintf(log, "rider %lld %lld\n", from, Ride_Clock());
        g_Level->AddEntity(rider);
        // The snow hit, which sounds at the rider on every new contact, is not matched here:
        // a silent group of its own keeps it from masking the slide in the recording.
        g_SoundSystem.GroupGain[SOUND_GROUP_COUNT - 1] = 0;
        rider->sounds[RiderSound_SnowHit].GroupMask = 1u << (SOUND_GROUP_COUNT - 1);
        g_SoundSystem.ApplyGain(&rider->sounds[RiderSound_SnowHit]);

        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (int k = 0; k < kSteps; k++)
        {
            std::vector<std::pair<s32, int>> events;
            if (k == 1)
                events.push_back({kUp, 1});
            for (int s : kSwings)
            {
                if (k == s)
                    events.push_back({kSpace, 1});
                if (k == s + 1)
                    events.push_back({kSpace, 0});
            }
            if (k == kSwings[0])
            {
                // A tree 20 ahead of (and a little beside) where the rider will be when the swing hits.
                const Vec3& pos = rider->client.Position;
                btVector3 v = rider->rigidBody->getLinearVelocity() * 50.0f;
                Vec3 facing = Quat_RotateVector(rider->client.Rotation, {0, -1, 0});
                Vec3 side = Quat_RotateVector(rider->client.Rotation, {1, 0, 0});
                Vec3 at = pos + Vec3{v.x(), v.y(), v.z()} * 0.25f + facing * 20.0f + side * 6.0f;
                at.z = g_Level->Terrain->GetHeight(at.x, at.y);
                GPropertyMap tree;
                tree[GString("MeshName")] = TREE_MESH_NAME;
                tree[GString("_POS")].Format(128, "%f;%f;%f", at.x, at.y, at.z);
                CEntity* e = CreateEntity("Tree", tree);
                g_Level->AddEntity(e);
            }
            Ride_SleepUntil(start, k);
            float timer = rider->cutTimer;
            u32 cut = g_TreesCut;
            long long before = Ride_Clock();
            Step(events);
            long long after = Ride_Clock();
            fprintf(log, "step %lld %lld %g\n", before, after, rider->sounds[RiderSound_Slide].Gain);
            if (rider->cutTimer > timer)
                fprintf(log, "swish %d\n", k);
            if (g_TreesCut > cut)
                fprintf(log, "hit %d\n", k);
        }
        fprintf(log, "cut %u\n", g_TreesCut);
        fclose(log);
        delete g_Level;  // the rider releases its emitters
        g_Level = nullptr;
        g_SoundSystem.Shutdown();
        exit(0);
    }

    static SRideLog ReadLog(const std::string& text)
    {
        SRideLog log;
        FILE* f = fmemopen((void*)text.data(), text.size(), "r");
        char word[16];
        while (f && fscanf(f, "%15s", word) == 1)
        {
            std::string w = word;
            long long a = 0, b = 0;
            float g = 0;
            int n = 0;
            if (w == "rider" && fscanf(f, "%lld %lld", &a, &b) == 2)
            {
                log.riderFrom = a;
                log.riderTo = b;
            }
            else if (w == "step" && fscanf(f, "%lld %lld %f", &a, &b, &g) == 3)
            {
                log.stepFrom.push_back(a);
                log.stepTo.push_back(b);
                log.slideGain.push_back(g);
            }
            else if (w == "swish" && fscanf(f, "%d", &n) == 1)
                log.swishSteps.push_back(n);
            else if (w == "hit" && fscanf(f, "%d", &n) == 1)
                log.hitSteps.push_back(n);
            else if (w == "cut" && fscanf(f, "%d", &n) == 1)
                log.treesCut = n;
        }
        if (f)
            fclose(f);
        return log;
    }
};

SWaveTrack ReadSound(const std::string& path)
{
    SWaveTrack track;
    std::string error;
    EXPECT_TRUE(Wave_Read(TestFolder_ReadFile(path), &track, &error)) << path << ": " << error;
    return track;
}

// The sound's samples as they play from sample start of the recording on: samples[at - start ...],
// round the loop when it loops, zeros before its start and after its end.
std::vector<float> Expected(const SWaveTrack& sound, long long start, size_t at, size_t n, bool loop)
{
    std::vector<float> s(n, 0.0f);
    long long size = (long long)sound.samples.size();
    for (size_t i = 0; i < n; i++)
    {
        long long k = (long long)(at + i) - start;
        if (loop && k >= 0)
            k %= size;
        if (k >= 0 && k < size)
            s[i] = sound.samples[k];
    }
    return s;
}

// The start at which the sound best matches recording[at, at + n): from the
// clock before its play to a little after the clock after it (a source starts
// with the next mixing period).
SWaveMatch FindStart(const std::vector<float>& recording, const SWaveTrack& sound, long long from, long long to,
                     size_t at, size_t n, bool loop)
{
    SWaveMatch best;
    best.score = -2;
    for (long long start = from; start <= to + (long long)kPad; start++)
    {
        std::vector<float> s = Expected(sound, start, at, n, loop);
        double c = Wave_Correlation(recording, at, s.data(), n);
        if (c > best.score)
        {
            best.score = c;
            best.lag = (size_t)start;
        }
    }
    return best;
}

// One 100 ms window of the ride.
struct SRideWindow
{
    size_t at;               // first sample
    double rms, restRms;     // of the recording, and of what is left when every sound is taken out
    double music, slide;     // their correlation with the recording, the slide's without the others
    double slideLevel;       // the slide's gain in it, fitted by least squares
    float slideLo, slideHi;  // the least and most slide gain of the steps sounding in it
};

// The recording taken apart along the ride: the music found and taken out,
// then each one-shot sound, then the slide found in what is left.
struct SRideSound
{
    const SRideLog& log;
    std::vector<float> rest;  // the recording less what was found so far
    SWaveMatch music, slide;  // where each started, and how well it matched a second of the ride
    std::vector<SRideWindow> windows;

    SRideSound(const std::vector<float>& y, const SRideLog& rideLog, const std::vector<SWaveTrack>& stereo)
        : log(rideLog), rest(y)
    {
        SWaveTrack sum = stereo[0];
        for (size_t i = 0; i < sum.samples.size(); i++)
            sum.samples[i] += stereo[1].samples[i];
        size_t end = (size_t)log.stepTo.back();
        music = FindStart(y, sum, log.riderFrom, log.riderTo, (size_t)log.stepFrom[kSteps / 2], 44100, false);
        for (size_t at = music.lag; at + kWindow <= end; at += kWindow)
        {
            SRideWindow w = {};
            w.at = at;
            w.rms = Wave_Rms(y, at, kWindow);
            std::vector<float> m = Expected(sum, (long long)music.lag, at, kWindow, false);
            w.music = Wave_Correlation(y, at, m.data(), kWindow);
            std::vector<float> left = Expected(stereo[0], (long long)music.lag, at, kWindow, false);
            std::vector<float> right = Expected(stereo[1], (long long)music.lag, at, kWindow, false);
            Wave_Subtract(rest, at, kWindow, {left.data(), right.data()});
            windows.push_back(w);
        }
    }

    // Finds a one-shot sound played in the given step and takes it out.
    SWaveMatch TakeOneShot(const SWaveTrack& sound, int step)
    {
        const std::vector<float>& s = sound.samples;
        SWaveMatch m = Wave_BestLag(rest, s.data(), s.size(), log.stepFrom[step], log.stepTo[step] + kPad);
        Wave_Subtract(rest, m.lag, s.size(), {s.data()});
        return m;
    }

    // Finds the slide and measures it window by window.
    void FindSlide(const SWaveTrack& sound)
    {
        slide = FindStart(rest, sound, log.riderFrom, log.riderTo, (size_t)log.stepFrom[kSteps / 2], 44100, true);
        for (SRideWindow& w : windows)
        {
            std::vector<float> s = Expected(sound, (long long)slide.lag, w.at, kWindow, true);
            w.slide = Wave_Correlation(rest, w.at, s.data(), kWindow);
            // A step's gain sounds from the mixing period after it until the next step's.
            w.slideLo = 1e9f;
            w.slideHi = 0;
            for (int k = 0; k < kSteps; k++)
            {
                long long from = log.stepFrom[k], to = k + 1 < kSteps ? log.stepTo[k + 1] + (long long)kPad : from;
                if (from < (long long)(w.at + kWindow) && to > (long long)w.at)
                {
                    w.slideLo = std::min(w.slideLo, log.slideGain[k]);
                    w.slideHi = std::max(w.slideHi, log.slideGain[k]);
                }
            }
            std::vector<float> left = rest;
            std::vector<double> gain = Wave_Subtract(left, w.at, kWindow, {s.data()});
            w.slideLevel = gain.empty() ? 0 : gain[0];
            w.restRms = Wave_Rms(left, w.at, kWindow);
        }
    }
};

TEST_F(RideSoundGL, TheSlideSwishHitAndMusicReachTheOutputFile)
{
    EXPECT_EXIT(Ride(), testing::ExitedWithCode(0), "");
    SRideLog log = ReadLog(TestFolder_ReadFile(logPath));
    ASSERT_EQ(log.stepFrom.size(), (size_t)kSteps);
    ASSERT_EQ(log.swishSteps, std::vector<int>({kSwings[0], kSwings[1]}));
    ASSERT_EQ(log.hitSteps.size(), 1u) << "the first swing cuts the tree, the second nothing";
    ASSERT_EQ(log.treesCut, 1);

    SWaveTrack rec, slide = ReadSound(kData + "/Sounds/snow-slide-1.wav"),
                    swish = ReadSound(kData + "/Sounds/sword-swish.wav"),
                    hit = ReadSound(kData + "/Sounds/sword-hit.wav");
    std::vector<SWaveTrack> music = Wave_ReadOgg(kData + "/Music/skvrn.ogg", 44100 * 5);
    ASSERT_EQ(music.size(), 2u);
    std::string error;
    ASSERT_TRUE(Wave_Read(TestFolder_ReadFile(out), &rec, &error)) << error;
    ASSERT_EQ(rec.rate, 44100);
    ASSERT_EQ(music[0].rate, 44100);
    ASSERT_GE((long long)rec.samples.size(), log.stepTo.back()) << "the recording ends before the ride";

    // Each one-shot where its step played it (or would have), then the slide.
    SRideSound sound(rec.samples, log, music);
    struct Row
    {
        const char* what;
        const SWaveTrack& sound;
        int step;
        bool plays;
    } rows[] = {
        {"the first swing's swish", swish, kSwings[0], true},
        {"the first swing's sword hit", hit, log.hitSteps[0], true},
        {"the second swing's swish", swish, kSwings[1], true},
        {"a sword hit of the second swing, which cut nothing", hit, kSwings[1] + (log.hitSteps[0] - kSwings[0]), false},
    };
    bool report = getenv("SKELVARN_RIDE_REPORT") != nullptr;
    for (const Row& row : rows)
    {
        SWaveMatch m = sound.TakeOneShot(row.sound, row.step);
        if (report)
            printf("%s: %.3f at sample %zu (step at %lld..%lld)\n", row.what, m.score, m.lag, log.stepFrom[row.step],
                   log.stepTo[row.step]);
        if (row.plays)
            EXPECT_GE(m.score, 0.5) << row.what << " is missing";
        else
            EXPECT_LT(m.score, 0.3) << row.what << " sounds";
    }
    sound.FindSlide(slide);
    if (report)
        printf("music from sample %zu, slide from %zu; the rider was built at %lld..%lld\n", sound.music.lag,
               sound.slide.lag, log.riderFrom, log.riderTo);

    std::vector<double> levels;
    for (const SRideWindow& w : sound.windows)
    {
        if (report)
            printf("%5.2f s  rms %.4f  music %.3f  slide %.3f at %.4f (gain %.2f..%.2f)  rms of the rest %.4f\n",
                   (double)(w.at - sound.music.lag) / 44100.0, w.rms, w.music, w.slide, w.slideLevel, w.slideLo,
                   w.slideHi, w.restRms);
        EXPECT_GE(w.music, 0.9) << "the music is missing at sample " << w.at;
        if (w.slideLo >= 0.1f)
        {
            levels.push_back(w.slideLevel);
            EXPECT_GE(w.slide, 0.5) << "the slide is missing at sample " << w.at;
        }
    }
    ASSERT_GE(levels.size(), 5u) << "too few windows of steady sliding";
    std::sort(levels.begin(), levels.end());
    int still = 0;
    for (const SRideWindow& w : sound.windows)
        if (w.slideHi == 0)
        {
            still++;
            EXPECT_LT(fabs(w.slideLevel), 0.1 * levels[levels.size() / 2]) << "the slide sounds in the air at " << w.at;
        }
    EXPECT_GE(still, 2) << "too few windows in the air";
}

}  // namespace
