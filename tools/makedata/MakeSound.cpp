/*
 * The game's sound effects, synthesised: 44.1 kHz mono 16-bit PCM WAV files
 * with the plain 44-byte header. Noise comes from a fixed linear congruential
 * sequence, so every run writes the same bytes.
 */
#include "tools/makedata/MakeData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

const int kRate = 44100;

// Deterministic white noise in [-1, 1).
struct SNoise
{
    uint32_t state;
    explicit SNoise(uint32_t seed) : state(seed) {}
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 8388608.0 - 1.0;
    }
};

// Two-pole resonant band-pass (state-variable form); the centre may move per sample.
struct SBandPass
{
    double low = 0, band = 0;
    double Run(double in, double centre, double q)
    {
        double f = 2.0 * sin(MD_PI * centre / kRate);
        double high = in - low - band / q;
        band += f * high;
        low += f * band;
        return band;
    }
};

// Scales the samples so that their peak is the given level.
void Normalise(std::vector<double>& s, double peak)
{
    double most = 0;
    for (double v : s)
        most = std::max(most, fabs(v));
    if (most > 0)
        for (double& v : s)
            v *= peak / most;
}

void Put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<unsigned char>& out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void WriteWave(const std::string& dataDir, const char* name, const std::vector<double>& samples)
{
    unsigned bytes = (unsigned)samples.size() * 2;
    std::vector<unsigned char> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    Put32(out, 36 + bytes);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);  // PCM
    Put16(out, 1);  // mono
    Put32(out, kRate);
    Put32(out, kRate * 2);
    Put16(out, 2);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, bytes);
    for (double v : samples)
    {
        long q = lround(v * 32767.0);
        q = q > 32767 ? 32767 : (q < -32767 ? -32767 : q);
        Put16(out, (unsigned)(q & 0xFFFF));
    }
    MD_WriteFile(dataDir, std::string("Sounds/") + name, out);
}

// Snow under the board: low-passed noise with a slow swell, three swells per
// loop; the filters run round the loop twice so that the end meets the start.
std::vector<double> SnowSlide()
{
    const int n = kRate * 3 / 2;
    SNoise noise(0x5106u);
    std::vector<double> white(n), out(n);
    for (double& v : white)
        v = noise.Next();
    double a = 0, b = 0, dc = 0;
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++)
        {
            a += 0.18 * (white[i] - a);
            b += 0.18 * (a - b);
            dc += 0.002 * (b - dc);
            out[i] = b - dc;
        }
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / n;
        out[i] *= 0.75 + 0.25 * sin(2.0 * MD_PI * 3.0 * t) + 0.1 * sin(2.0 * MD_PI * 7.0 * t);
    }
    Normalise(out, 0.6);
    return out;
}

// A soft thump: a falling low tone under a short puff of dull noise.
std::vector<double> SnowHit()
{
    const int n = kRate * 35 / 100;
    SNoise noise(0x417u);
    std::vector<double> out(n);
    double phase = 0, puff = 0;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate;
        double freq = 45.0 + 65.0 * exp(-t / 0.05);
        phase += 2.0 * MD_PI * freq / kRate;
        double attack = std::min(1.0, t / 0.004);
        puff += 0.08 * (noise.Next() - puff);
        out[i] = attack * (sin(phase) * exp(-t / 0.07) + 2.5 * puff * exp(-t / 0.03));
    }
    Normalise(out, 0.8);
    return out;
}

// A whoosh: noise through a band-pass whose centre rises and falls with the swell.
std::vector<double> SwordSwish()
{
    const int n = kRate * 3 / 10;
    SNoise noise(0x5715u);
    SBandPass filter;
    std::vector<double> out(n);
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / n;
        double swell = sin(MD_PI * pow(t, 0.7));
        swell *= swell;
        out[i] = swell * filter.Run(noise.Next(), 500.0 + 2200.0 * swell, 2.5);
    }
    Normalise(out, 0.6);
    return out;
}

// A chop into wood: a click, three damped resonances and a short dull tail.
std::vector<double> SwordHit()
{
    const int n = kRate / 4;
    SNoise noise(0x417c0u);
    const double freq[3] = {180.0, 420.0, 910.0};
    const double decay[3] = {0.06, 0.04, 0.02};
    const double level[3] = {1.0, 0.7, 0.45};
    std::vector<double> out(n);
    double tail = 0;
    for (int i = 0; i < n; i++)
    {
        double t = (double)i / kRate;
        double v = t < 0.002 ? noise.Next() * (1.0 - t / 0.002) : 0.0;
        for (int k = 0; k < 3; k++)
            v += level[k] * sin(2.0 * MD_PI * freq[k] * t) * exp(-t / decay[k]);
        tail += 0.15 * (noise.Next() - tail);
        v += 1.5 * tail * exp(-t / 0.03);
        out[i] = v * std::min(1.0, t / 0.0005);
    }
    Normalise(out, 0.85);
    return out;
}

}  // namespace

void MD_WriteSounds(const std::string& dataDir)
{
    WriteWave(dataDir, "snow-slide-1.wav", SnowSlide());
    WriteWave(dataDir, "snow-hit-1.wav", SnowHit());
    WriteWave(dataDir, "sword-swish.wav", SwordSwish());
    WriteWave(dataDir, "sword-hit.wav", SwordHit());
}
