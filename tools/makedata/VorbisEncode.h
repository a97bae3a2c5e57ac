/*
 * Ogg Vorbis encoding through libvorbisenc, shared by makedata's music writer
 * and the sound tests' generated files. The same samples and settings give the
 * same bytes on every run (the stream serial is the caller's, nothing random).
 */
#pragma once
#include <vector>

// One logical Ogg Vorbis stream of the interleaved samples (channels per frame,
// values in [-1, 1]), variable bit rate at quality (-0.1 .. 1), into out.
// False, with out empty, when the encoder refuses the channel count, rate or quality.
bool MD_EncodeVorbis(const std::vector<float>& samples, int channels, int rate, float quality, int serial,
                     std::vector<unsigned char>& out);
