#include "SoundTestFiles.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

static const char* kDirVariable = "SKV_SOUND_TEST_DIR";

std::string SoundTest_MakeDir()
{
    if (const char* given = getenv(kDirVariable))
        return given;
    char tmpl[] = "/tmp/skv-sound-XXXXXX";
    char* dir = mkdtemp(tmpl);
    EXPECT_NE(dir, nullptr);
    if (!dir)
        return "/tmp";
    setenv(kDirVariable, dir, 1);
    return dir;
}

void SoundTest_RemoveDir(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d))
    {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            unlink((dir + "/" + name).c_str());
    }
    closedir(d);
    rmdir(dir.c_str());
    unsetenv(kDirVariable);
}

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
    SoundTest_WriteText(path, out);
}

static void AppendPage(std::string& out, const ogg_page& page)
{
    out.append((const char*)page.header, page.header_len);
    out.append((const char*)page.body, page.body_len);
}

void SoundTest_WriteOgg(const std::string& path, const std::vector<float>& samples, int channels, int rate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    ASSERT_EQ(vorbis_encode_init_vbr(&info, channels, rate, 0.4f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet p0, p1, p2, packet;
    vorbis_analysis_headerout(&dsp, &comment, &p0, &p1, &p2);
    ogg_stream_packetin(&stream, &p0);
    ogg_stream_packetin(&stream, &p1);
    ogg_stream_packetin(&stream, &p2);
    std::string out;
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    int frames = (int)(samples.size() / channels);
    for (int at = 0;; at += 4096)
    {
        int n = std::min(4096, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, n);
            for (int i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = samples[(size_t)(at + i) * channels + c];
        }
        vorbis_analysis_wrote(&dsp, std::max(n, 0));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    AppendPage(out, page);
            }
        }
        if (n <= 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    SoundTest_WriteText(path, out);
}

void SoundTest_WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good()) << path;
}

std::string SoundTest_ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
