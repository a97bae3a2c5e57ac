/*
 * Sound test helpers: sound files written by the tests themselves (16-bit
 * WAV, Ogg Vorbis through libvorbisenc) and a sine of known frequency to fill
 * them with. The folders that hold them come from tests/TestFolder.h.
 */
#pragma once
#include "sound/Sound.h"
#include "tests/TestFolder.h"

#include <gtest/gtest.h>
#include <cstdlib>

#include <string>
#include <vector>

// Interleaved samples in [-1, 1]: a sine of freq Hz whose level rises slowly
// (so that shifted copies differ), channel c a little louder than channel c - 1.
std::vector<float> SoundTest_Tone(int channels, int rate, int frames, double freq);

// A 16-bit PCM mono WAV file of the samples.
void SoundTest_WriteWave(const std::string& path, const std::vector<float>& samples, int rate);
// An Ogg Vorbis file of the interleaved samples.
void SoundTest_WriteOgg(const std::string& path, const std::vector<float>& samples, int channels, int rate);

// A test in a temporary folder (error.log lands there) with the sound system open on
// OpenAL Soft's null output.
class SoundSystemTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");  // OpenAL runs threads of its own
        setenv("ALSOFT_DRIVERS", "null", 1);
        TempFolderTest::SetUp();
        ASSERT_EQ(g_SoundSystem.Init(), 1);
    }
    void TearDown() override
    {
        g_SoundSystem.Shutdown();
        TempFolderTest::TearDown();
    }
};
