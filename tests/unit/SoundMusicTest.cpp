// The generated music file: 44.1 kHz stereo that starts from silence and
// rises (no click on the first play) and ends at silence (no jump when a loop
// runs from its last frame back to its first).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace {

const std::string kMusic = std::string(SKELVARN_DATA_DIR) + "/Music/skvrn.ogg";
const int kMs = 44100 / 1000;  // frames in a millisecond

class SoundMusic : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        FILE* f = fopen(kMusic.c_str(), "rb");
        ASSERT_NE(f, nullptr) << kMusic;
        OggVorbis_File file;
        ASSERT_EQ(ov_open(f, &file, nullptr, 0), 0) << kMusic;
        vorbis_info* info = ov_info(&file, -1);
        channels = info->channels;
        rate = info->rate;
        short block[4096];
        int section = 0;
        long got;
        while ((got = ov_read(&file, (char*)block, sizeof(block), 0, 2, 1, &section)) > 0)
            for (long i = 0; i < got / 2; i++)
                samples.push_back(block[i] / 32768.0f);
        ov_clear(&file);
    }
    // Root mean square of both channels over the frames [from, to).
    static float Level(long from, long to)
    {
        double sum = 0;
        for (long i = from * 2; i < to * 2; i++)
            sum += samples[i] * samples[i];
        return (float)sqrt(sum / (2.0 * (to - from)));
    }
    static float Peak(long from, long to)
    {
        float peak = 0;
        for (long i = from * 2; i < to * 2; i++)
            peak = std::max(peak, fabsf(samples[i]));
        return peak;
    }

    static inline int channels = 0;
    static inline long rate = 0;
    static inline std::vector<float> samples;  // interleaved, [-1, 1)
};

TEST_F(SoundMusic, IsStereoAt44100)
{
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);
    EXPECT_GT(samples.size(), (size_t)44100 * 2 * 30);  // a tune, not a blip
}

TEST_F(SoundMusic, StartsFromSilenceAndRises)
{
    ASSERT_GT(samples.size(), (size_t)kMs * 200);
    EXPECT_LT(fabsf(samples[0]), 0.002f);
    EXPECT_LT(fabsf(samples[1]), 0.002f);
    EXPECT_LT(Peak(0, kMs / 4), 0.005f);
    // Each of the first milliseconds louder than the one before, and the tune at its
    // level once the fade is over.
    for (int ms = 1; ms < 3; ms++)
        EXPECT_GT(Level(ms * kMs, (ms + 1) * kMs), Level((ms - 1) * kMs, ms * kMs)) << ms;
    EXPECT_LT(Level(0, kMs), 0.005f);
    EXPECT_GT(Level(10 * kMs, 100 * kMs), 0.05f);
}

TEST_F(SoundMusic, EndsAtSilenceSoThatALoopDoesNotJump)
{
    long frames = (long)samples.size() / 2;
    ASSERT_GT(frames, kMs * 200);
    EXPECT_LT(fabsf(samples[frames * 2 - 2]), 0.01f);
    EXPECT_LT(fabsf(samples[frames * 2 - 1]), 0.01f);
    EXPECT_LT(Level(frames - kMs, frames), 0.01f);
    EXPECT_GT(Level(frames - 100 * kMs, frames - 10 * kMs), 0.05f);
}

}  // namespace
