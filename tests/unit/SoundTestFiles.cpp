/*
 * Builds test tones as float samples and stores them on disk. A WAV is assembled here byte by
 * byte, an Ogg file comes from MD_EncodeVorbis, and both are written by TestFolder_WriteFile.
 */
#include "tests/unit/SoundTestFiles.h"
#include "tools/makedata/VorbisEncode.h"

#include <cmath>
#include <gtest/gtest.h>

std::vector<float> SoundTest_Tone(int channels, int rate, int frames, double freq)
{
    std::vector<float> out((size_t)channels * frames);
    for (int i = 0; i < frames; i++)
    {
        double level = 0.3 + 0.2 * i / frames;
        double v = sin(2.0 * M_PI * freq * i / rate);
        for (int c = 0; c < channels; c++)
            out[(size_t)i * channels + c] = (float)(level * (1.0 + 0.1 * c) * v);
    }
    return out;
}

// Appends the low bytes of v, least significant first, whatever the host's byte order: 258 in 2
// bytes gives 2, then 1.
static void Put(std::string& out, unsigned v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += (char)((v >> (8 * i)) & 0xFF);
}

void SoundTest_WriteWave(const std::string& path, const std::vector<float>& samples, int rate)
{
    unsigned bytes = (unsigned)samples.size() * 2;
    std::string out = "RIFF";
    Put(out, 36 + bytes, 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 1, 2);
    Put(out, rate, 4);
    Put(out, rate * 2, 4);
    Put(out, 2, 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, bytes, 4);
    for (float v : samples)
        Put(out, (unsigned)(int)lrintf(v * 32767.0f) & 0xFFFF, 2);
    TestFolder_WriteFile(path, out);
}

void SoundTest_WriteOgg(const std::string& path, const std::vector<float>& samples, int channels, int rate)
{
    std::vector<unsigned char> bytes;
    // ASSERT_TRUE returns from this helper only: on a failed encode no file is written, and the
    // calling test carries on.
    ASSERT_TRUE(MD_EncodeVorbis(samples, channels, rate, 0.4f, 1, bytes));
    TestFolder_WriteFile(path, bytes);
}
