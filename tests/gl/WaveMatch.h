/*
 * Finding known sounds in a recording of the sound output: the recording and
 * the sound files read as one channel (channels summed), and the normalised
 * correlation of a known stretch of samples with the recording at a lag, which
 * is near 1 where that stretch is all that plays, clearly above 0 where it
 * plays among other sounds, and near 0 where it does not play.
 */
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// One channel of samples in [-1, 1] at rate frames a second.
struct SWaveTrack
{
    int rate = 0;
    std::vector<float> samples;
};

// A RIFF WAV file of 16-bit PCM or 32-bit float samples, its channels summed;
// false with a reason in error when it is neither.
bool Wave_Read(const std::string& bytes, SWaveTrack* track, std::string* error);
// The first frames of an Ogg Vorbis file, one track per channel; none when it cannot be decoded.
std::vector<SWaveTrack> Wave_ReadOgg(const std::string& path, size_t frames);

// The correlation of samples[0, n) with recording[at, at + n), scaled by both
// their lengths: in [-1, 1], 0 when either is silent or out of the recording.
double Wave_Correlation(const std::vector<float>& recording, size_t at, const float* samples, size_t n);

// The lag in [from, to] where the correlation of samples[0, n) is highest, and that correlation.
struct SWaveMatch
{
    size_t lag = 0;
    double score = 0;
};
SWaveMatch Wave_BestLag(const std::vector<float>& recording, const float* samples, size_t n, size_t from, size_t to);

// Fits recording[at, at + n) by least squares as a sum of the parts (each n
// samples) times a gain each, and subtracts the fit: the gains, or none when
// the parts are silent or alike.
std::vector<double> Wave_Subtract(std::vector<float>& recording, size_t at, size_t n,
                                  const std::vector<const float*>& parts);

// Root mean square of recording[at, at + n), clipped to the recording.
double Wave_Rms(const std::vector<float>& recording, size_t at, size_t n);
