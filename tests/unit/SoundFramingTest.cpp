// The checks made before a file reaches the decoders: the page framing of Ogg
// files and the RIFF chunks of WAV files. Valid files of every kind the
// encoder makes still play to their last sample; damaged framings and chunks
// that claim more than the file holds are refused with the loaders' fatal errors.
#include "sound/OggPages.h"
#include "sound/Sound.h"
#include "sound/WaveFile.h"
#include "tests/unit/SoundTestFiles.h"
#include "tools/makedata/VorbisEncode.h"

#include <AL/al.h>
#include <cstdlib>
#include <ogg/ogg.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

const std::string kData = SKELVARN_DATA_DIR;
const std::string kParse = " - it is either damaged or too new for the format to read or is not an ogg file\n";

// The Ogg checksum, written here from the format's definition (polynomial 0x04C11DB7,
// no reflection, initial 0, over the page with its checksum field zero).
unsigned OggCrc(const std::string& page)
{
    unsigned crc = 0;
    for (size_t i = 0; i < page.size(); i++)
    {
        unsigned char byte = (i >= 22 && i < 26) ? 0 : (unsigned char)page[i];
        crc ^= (unsigned)byte << 24;
        for (int k = 0; k < 8; k++)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void Put32(std::string& s, size_t at, unsigned v)
{
    for (int i = 0; i < 4; i++)
        s[at + i] = (char)((v >> (8 * i)) & 0xFF);
}

unsigned Get32(const std::string& s, size_t at)
{
    unsigned v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | (unsigned char)s[at + i];
    return v;
}

// The pages of a well-framed file, each as its own bytes.
std::vector<std::string> Pages(const std::string& file)
{
    std::vector<std::string> pages;
    for (size_t at = 0; at + 27 <= file.size();)
    {
        size_t segments = (unsigned char)file[at + 26], body = 0;
        for (size_t i = 0; i < segments; i++)
            body += (unsigned char)file[at + 27 + i];
        pages.push_back(file.substr(at, 27 + segments + body));
        at += pages.back().size();
    }
    return pages;
}

std::string Join(const std::vector<std::string>& pages)
{
    std::string out;
    for (const std::string& p : pages)
        out += p;
    return out;
}

// A page edited in its header, with its checksum made right again.
std::string Edited(std::string page, const std::function<void(std::string&)>& edit)
{
    edit(page);
    Put32(page, 22, OggCrc(page));
    return page;
}

// A tone, or with noise white noise, which takes the largest packets.
std::string Encoded(int channels, int rate, float quality, int frames, int serial, bool noise = false)
{
    std::vector<float> samples = SoundTest_Tone(channels, rate, frames, 440.0);
    unsigned x = 12345;
    for (size_t i = 0; noise && i < samples.size(); i++)
    {
        x = x * 1103515245u + 12345u;
        samples[i] = 0.5f * ((float)((x >> 8) & 0xFFFF) / 32768.0f - 1.0f);
    }
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(MD_EncodeVorbis(samples, channels, rate, quality, serial, bytes));
    return std::string(bytes.begin(), bytes.end());
}

// A framing with packets of every size, made with libogg: pages that go on with a packet of
// the page before, and pages on which no packet ends. The packets are not Vorbis.
std::string Framed()
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, 5);
    const long sizes[] = {30, 70000, 100, 4000, 140000, 300, 10, 6000, 20};
    std::string out;
    std::vector<unsigned char> data(140000, 0x5A);
    for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); i++)
    {
        ogg_packet packet = {data.data(), sizes[i], i == 0, i + 1 == sizeof(sizes) / sizeof(sizes[0]),
                             (ogg_int64_t)(1000 * i), (ogg_int64_t)i};
        ogg_stream_packetin(&stream, &packet);
        ogg_page page;
        while (i == 0 ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page))
            out += std::string((const char*)page.header, page.header_len) +
                   std::string((const char*)page.body, page.body_len);
    }
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        out += std::string((const char*)page.header, page.header_len) + std::string((const char*)page.body, page.body_len);
    ogg_stream_clear(&stream);
    return out;
}

class SoundFraming : public SoundSystemTest
{
protected:
    static bool PagesValid(const std::string& path)
    {
        FILE* f = fopen(path.c_str(), "rb");
        EXPECT_NE(f, nullptr) << path;
        if (!f)
            return false;
        bool valid = Sound_OggPagesValid(f);
        fclose(f);
        return valid;
    }
    // Loads and decodes a whole stream: the bytes of 16-bit samples the buffers received,
    // -1 after a read error; frames is the decoder's count of the file's frames.
    static long DecodedBytes(const std::string& path, long* frames = nullptr)
    {
        CSoundEmitter e;
        g_SoundSystem.Load(path.c_str(), &e);
        if (frames)
            *frames = e.File ? (long)ov_pcm_total(&e.Decoder, -1) : -1;
        long total = 0;
        for (;;)
        {
            int filled = e.FillBuffer(e.Buffers[0]);
            if (filled < 0)
                return -1;
            if (filled == 0)
                return total;
            ALint size = 0;
            alGetBufferi(e.Buffers[0], AL_SIZE, &size);
            total += size;
        }
    }
};

}  // namespace

TEST_F(SoundFraming, ValidFilesOfEveryEncoderSettingPlayToTheEnd)
{
    struct Case { const char* what; int channels, rate; float quality; int frames; };
    const Case cases[] = {
        {"mono 8 kHz at the lowest quality", 1, 8000, -0.1f, 20000},
        {"stereo 44.1 kHz at the highest quality", 2, 44100, 1.0f, 120000},
        {"mono 22.05 kHz, many pages", 1, 22050, 0.4f, 200000},
        {"stereo 48 kHz at quality 0", 2, 48000, 0.0f, 50000},
        {"a single short block", 2, 44100, 0.4f, 100},
    };
    for (const Case& c : cases)
    {
        std::string path = dir + "/tone.ogg";
        TestFolder_WriteFile(path, Encoded(c.channels, c.rate, c.quality, c.frames, 7));
        EXPECT_TRUE(PagesValid(path)) << c.what;
        EXPECT_EQ(DecodedBytes(path), 2L * c.channels * c.frames) << c.what;
    }
    // White noise: the largest packets.
    std::string noise = dir + "/noise.ogg";
    TestFolder_WriteFile(noise, Encoded(2, 44100, 1.0f, 50000, 3, true));
    EXPECT_TRUE(PagesValid(noise));
    EXPECT_EQ(DecodedBytes(noise), 4L * 50000);
    // Two streams chained one after the other, and the game's own music.
    std::string chained = dir + "/chained.ogg";
    TestFolder_WriteFile(chained, Encoded(2, 44100, 0.4f, 30000, 1) + Encoded(1, 22050, 0.2f, 20000, 2));
    EXPECT_TRUE(PagesValid(chained));
    long frames = 0;
    EXPECT_GT(DecodedBytes(chained, &frames), 0);  // the buffers take the first link's format: not counted
    EXPECT_EQ(frames, 30000 + 20000);
    std::string music = kData + "/Music/skvrn.ogg";
    EXPECT_TRUE(PagesValid(music));
    EXPECT_EQ(DecodedBytes(music), 4L * 48 * 44100);
}

TEST_F(SoundFraming, DamagedFramingsAreRefused)
{
    const std::vector<std::string> pages = Pages(Framed());
    ASSERT_GE(pages.size(), 6u);
    size_t continued = 0;  // a page that goes on with a packet of the page before
    for (size_t i = 1; i < pages.size() && !continued; i++)
        if (pages[i][5] & 1)
            continued = i;
    ASSERT_NE(continued, 0u) << "no packet crosses a page";
    ASSERT_FALSE(pages[1][5] & 1);  // the BOS page holds one whole packet
    const size_t last = pages.size() - 1;
    auto without = [&](size_t drop) {
        std::vector<std::string> p = pages;
        p.erase(p.begin() + drop);
        return Join(p);
    };
    auto with = [&](size_t at, const std::function<void(std::string&)>& edit) {
        std::vector<std::string> p = pages;
        p[at] = Edited(p[at], edit);
        return Join(p);
    };
    auto flipped = [&](size_t at, size_t byte) {
        std::vector<std::string> p = pages;
        p[at][byte] ^= 1;
        return Join(p);
    };
    auto inserted = [&](size_t before, const std::string& page) {
        std::vector<std::string> p = pages;
        p.insert(p.begin() + before, page);
        return Join(p);
    };
    struct Case { const char* what; std::string bytes; };
    const Case cases[] = {
        {"a page left out: the sequence jumps", without(4)},
        {"the first page left out: no stream begins", without(0)},
        {"a body byte changed: the checksum fails", flipped(4, pages[4].size() - 1)},
        {"bytes between two pages", inserted(4, "junk between the pages")},
        {"the last page cut short", Join(pages).substr(0, Join(pages).size() - 10)},
        {"a page of a stream that never began", inserted(4, Edited(pages[4], [](std::string& p) {
             Put32(p, 14, 99);
             Put32(p, 18, 2);
         }))},
        {"a page numbered out of turn", with(4, [](std::string& p) { Put32(p, 18, Get32(p, 18) + 9); })},
        {"a continued page that says it is not", with(continued, [](std::string& p) { p[5] &= ~1; })},
        {"a fresh page that says it goes on", with(1, [](std::string& p) { p[5] |= 1; })},
        {"a granule position that falls", with(last - 1, [](std::string& p) { Put32(p, 6, 1); Put32(p, 10, 0); })},
        {"a page after the end of its stream", inserted(last, Edited(pages[last - 1], [&](std::string& p) {
             p[5] |= 4;
             Put32(p, 18, Get32(pages[last - 1], 18));
         }))},
        {"a second beginning of an open stream", inserted(3, pages[0])},
        {"a header flag the format does not know", with(4, [](std::string& p) { p[5] |= 8; })},
        {"a version the format does not know", with(4, [](std::string& p) { p[4] = 1; })},
        {"an empty file", ""},
    };
    ASSERT_TRUE((TestFolder_WriteFile("whole.ogg", Join(pages)), PagesValid("whole.ogg")));
    for (const Case& c : cases)
    {
        TestFolder_WriteFile("bad.ogg", c.bytes);
        EXPECT_FALSE(PagesValid("bad.ogg")) << c.what;
    }
}

TEST_F(SoundFraming, WaveChunksMustFitTheFile)
{
    SoundTest_WriteWave("tone.wav", SoundTest_Tone(1, 22050, 1000, 440.0), 22050);
    const std::string wave = TestFolder_ReadFile("tone.wav");
    ASSERT_EQ(wave.size(), 44u + 2000u);
    auto edited = [&](size_t at, unsigned v) {
        std::string w = wave;
        Put32(w, at, v);
        return w;
    };
    // An odd-sized chunk before the data, padded to an even length.
    std::string listed = wave.substr(0, 36) + "LIST" + std::string("\x03\0\0\0abc\0", 8) + wave.substr(36);
    Put32(listed, 4, (unsigned)listed.size() - 8);
    struct Case { const char* what; std::string bytes; bool valid; };
    const Case cases[] = {
        {"as written", wave, true},
        {"with a padded chunk before the data", listed, true},
        {"a RIFF length past the file", edited(4, 36 + 2000 + 1), false},
        {"a data length past the RIFF length", edited(40, 2000 + 2), false},
        {"a format length past the file", edited(16, 0xF0000000u), false},
        {"a format chunk of 14 bytes", edited(16, 14), false},
        {"no format chunk before the data", wave.substr(0, 12) + wave.substr(36), false},
        {"no data chunk", edited(4, 28).substr(0, 36), false},
        {"not RIFF", "RIFX" + wave.substr(4), false},
        {"not WAVE", wave.substr(0, 8) + "AVI " + wave.substr(12), false},
        {"shorter than a RIFF header", wave.substr(0, 11), false},
    };
    for (const Case& c : cases)
    {
        TestFolder_WriteFile("w.wav", c.bytes);
        EXPECT_EQ(Sound_WaveChunksValid("w.wav"), c.valid) << c.what;
    }
    CSoundEmitter e;
    TestFolder_WriteFile("listed.wav", listed);
    g_SoundSystem.Load("listed.wav", &e);
    ALint buffer = 0, size = 0;
    alGetSourcei(e.Source, AL_BUFFER, &buffer);
    alGetBufferi((ALuint)buffer, AL_SIZE, &size);
    EXPECT_EQ(size, 2000);
}

TEST_F(SoundFraming, DamagedFilesFoundByFuzzingAreFatalAndNameTheFile)
{
    const std::string wave = "Either it doesn't exist, or it's in wrong format, or it's damaged.\n";
    struct Case { const char* file; std::string message; };
    const Case cases[] = {
        {"music-heap-corruption.ogg", "Ogg loader could not parse the file \\(music-heap-corruption.ogg\\)" + kParse},
        {"wav-huge-junk-chunk.wav", "Trying to load a bad wave file - wav-huge-junk-chunk.wav\n" + wave},
        {"wav-huge-data-chunk.wav", "Trying to load a bad wave file - wav-huge-data-chunk.wav\n" + wave},
    };
    for (const Case& c : cases)
    {
        TestFolder_WriteFile(c.file, TestFolder_BadInput(c.file));
        CSoundEmitter e;
        EXPECT_EXIT(g_SoundSystem.Load(c.file, &e), ::testing::ExitedWithCode(222), c.message) << c.file;
    }
}
