// Test helpers for the model and animation readers: big-endian byte builders
// for animation files, files on disk and a temporary working folder.
#pragma once
#include "core/GArchive.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Appends big-endian values and strings as the game's files hold them.
struct SBytes
{
    std::vector<unsigned char> data;

    SBytes& U32(uint32_t v)
    {
        for (int i = 3; i >= 0; i--)
            data.push_back((v >> (8 * i)) & 0xFF);
        return *this;
    }
    SBytes& F32(float f)
    {
        uint32_t v;
        memcpy(&v, &f, 4);
        return U32(v);
    }
    SBytes& Raw(const std::string& s)
    {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    SBytes& Str(const std::string& s) { return U32((uint32_t)s.size()).Raw(s); }
    SBytes& Byte(unsigned char b)
    {
        data.push_back(b);
        return *this;
    }
    size_t Size() const { return data.size(); }
};

// One key as the file stores it: time, then the rotation x, y, z, w.
struct SFileKey
{
    float t, x, y, z, w;
};

struct SFileTrack
{
    std::string bone;
    std::vector<SFileKey> keys;
};

inline SBytes AnimFileBytes(float length, const std::vector<SFileTrack>& tracks)
{
    SBytes b;
    b.Raw("ANFL").F32(length).U32((uint32_t)tracks.size());
    for (const SFileTrack& t : tracks)
    {
        b.Str(t.bone).U32((uint32_t)t.keys.size());
        for (const SFileKey& k : t.keys)
            b.F32(k.t).F32(k.x).F32(k.y).F32(k.z).F32(k.w);
    }
    return b;
}

inline GArray<u8> ToArray(const std::vector<unsigned char>& bytes)
{
    GArray<u8> out;
    out.Resize((u32)bytes.size());
    if (!bytes.empty())
        memcpy(out.data, bytes.data(), bytes.size());
    return out;
}

inline void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

inline void WriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Runs each test in a fresh temporary folder, so files and error.log stay out of the repository.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/skv-model-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        char* cwd = getcwd(nullptr, 0);
        old = cwd;
        free(cwd);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old.c_str()), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir, old;
};
