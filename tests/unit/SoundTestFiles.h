/*
 * Sound test helpers: sound files written by the tests themselves (16-bit
 * WAV, Ogg Vorbis through libvorbisenc), a temporary folder to hold them and a
 * sine of known frequency to fill them with.
 */
#pragma once
#include <string>
#include <vector>

// A fresh temporary folder (no trailing '/'). A death test's child, which runs
// the test again, is handed its parent's folder instead of making one.
std::string SoundTest_MakeDir();
// Removes the folder's files and the folder itself.
void SoundTest_RemoveDir(const std::string& dir);

// Interleaved samples in [-1, 1]: a sine of freq Hz whose level rises slowly
// (so that shifted copies differ), channel c a little louder than channel c - 1.
std::vector<float> SoundTest_Tone(int channels, int rate, int frames, double freq);

// A 16-bit PCM mono WAV file of the samples.
void SoundTest_WriteWave(const std::string& path, const std::vector<float>& samples, int rate);
// An Ogg Vorbis file of the interleaved samples.
void SoundTest_WriteOgg(const std::string& path, const std::vector<float>& samples, int channels, int rate);
// A file holding the given text.
void SoundTest_WriteText(const std::string& path, const std::string& text);
// The whole file, or "" when it cannot be read.
std::string SoundTest_ReadFile(const std::string& path);
