/*
 * The game's music, Data/Music/skvrn.ogg: a 48 s tune in A minor at 120 beats
 * a minute (pad chords, bass, a lead with a ping-pong echo, light drums). Every
 * note and echo is added round a circle of the tune's length, so the end runs
 * into the start. The circle is cut where the pad and bass still sound, so the
 * first and last few milliseconds fade from and to silence: the first play
 * starts without a click, and a loop dips smoothly through zero at the seam.
 * Encoded as 44.1 kHz stereo Ogg Vorbis with a fixed stream serial: the same
 * bytes on every run.
 */
#include "tools/makedata/MakeData.h"
#include "tools/makedata/VorbisEncode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>

namespace {

const int kRate = 44100;
const int kBeat = kRate / 2;
const int kBar = 4 * kBeat;
const int kBars = 24;
const int kLength = kBars * kBar;
const int kFadeFrames = kRate * 5 / 1000;  // the fade at each end of the file

struct STrack
{
    std::vector<float> left, right;
    STrack() : left(kLength, 0.0f), right(kLength, 0.0f) {}
};

// The sound of one instrument: a sum of harmonics under an envelope.
struct SVoice
{
    double attack;   // seconds to full level
    double decay;    // time constant of the fall after the attack, seconds
    double release;  // seconds of fade after the note's length
    std::vector<double> partials;  // level of harmonic 1, 2, ...
};

double Midi(double note)
{
    return 440.0 * pow(2.0, (note - 69.0) / 12.0);
}

// Adds one note; pan runs from -1 (left) to 1 (right).
void AddNote(STrack& t, double startBeat, double beats, double note, double level, double pan, const SVoice& v)
{
    long start = lround(startBeat * kBeat);
    long hold = lround(beats * kBeat);
    long fade = lround(v.release * kRate);
    double angle = (pan + 1.0) * MD_PI / 4.0;
    double gl = level * cos(angle), gr = level * sin(angle);
    double freq = Midi(note);
    size_t count = 0;
    while (count < v.partials.size() && freq * (count + 1) < 16000.0)
        count++;
    std::vector<double> c(count), s(count), x(count, 1.0), y(count, 0.0);
    for (size_t k = 0; k < count; k++)
    {
        c[k] = cos(2.0 * MD_PI * freq * (k + 1) / kRate);
        s[k] = sin(2.0 * MD_PI * freq * (k + 1) / kRate);
    }
    for (long i = 0; i < hold + fade; i++)
    {
        double env = std::min(1.0, i / (v.attack * kRate)) * exp(-i / (v.decay * kRate));
        if (i >= hold)
            env *= 1.0 - (double)(i - hold) / fade;
        double wave = 0;
        for (size_t k = 0; k < count; k++)
        {
            wave += v.partials[k] * y[k];
            double nx = x[k] * c[k] - y[k] * s[k];
            y[k] = x[k] * s[k] + y[k] * c[k];
            x[k] = nx;
        }
        long at = (start + i) % kLength;
        t.left[at] += (float)(gl * env * wave);
        t.right[at] += (float)(gr * env * wave);
    }
}

void AddKick(STrack& t, double startBeat)
{
    long start = lround(startBeat * kBeat);
    double phase = 0;
    for (long i = 0; i < kRate * 35 / 100; i++)
    {
        double time = (double)i / kRate;
        phase += 2.0 * MD_PI * (40.0 + 60.0 * exp(-time / 0.03)) / kRate;
        double v = 0.35 * sin(phase) * exp(-time / 0.15) * std::min(1.0, time / 0.002);
        long at = (start + i) % kLength;
        t.left[at] += (float)v;
        t.right[at] += (float)v;
    }
}

void AddHat(STrack& t, double startBeat, uint32_t& noise)
{
    long start = lround(startBeat * kBeat);
    double last = 0;
    for (long i = 0; i < kRate * 6 / 100; i++)
    {
        noise = noise * 1664525u + 1013904223u;
        double white = (noise >> 8) / 8388608.0 - 1.0;
        double v = 0.06 * (white - last) * exp(-(double)i / (0.015 * kRate));
        last = white;
        long at = (start + i) % kLength;
        t.left[at] += (float)(0.8 * v);
        t.right[at] += (float)(1.2 * v);
    }
}

// A dotted-eighth echo that bounces between the sides, run round the loop
// twice so that the echoes of the last notes sound at the start.
void AddPingPong(STrack& t, double feedback)
{
    const long delay = kBeat * 3 / 4;
    std::vector<float> el(kLength, 0.0f), er(kLength, 0.0f);
    for (int pass = 0; pass < 2; pass++)
        for (long n = 0; n < kLength; n++)
        {
            long m = (n - delay + kLength) % kLength;
            el[n] = (float)(feedback * (t.right[m] + er[m]));
            er[n] = (float)(feedback * (t.left[m] + el[m]));
        }
    for (long n = 0; n < kLength; n++)
    {
        t.left[n] += el[n];
        t.right[n] += er[n];
    }
}

struct SMelodyNote
{
    int bar;
    double beat, beats, note;
};

// Eight bars over the chords Am, F, C, G, twice.
const SMelodyNote kMelody[] = {
    {0, 0, 1, 76}, {0, 1, 0.5, 74}, {0, 1.5, 0.5, 72}, {0, 2, 2, 69},
    {1, 0, 1, 72}, {1, 1, 1, 69}, {1, 2, 0.5, 72}, {1, 2.5, 1.5, 74},
    {2, 0, 1.5, 76}, {2, 1.5, 0.5, 79}, {2, 2, 1, 76}, {2, 3, 1, 74},
    {3, 0, 2, 74}, {3, 2, 1, 67}, {3, 3, 1, 69},
    {4, 0, 1, 76}, {4, 1, 1, 81}, {4, 2, 0.5, 79}, {4, 2.5, 1.5, 76},
    {5, 0, 1, 74}, {5, 1, 1, 72}, {5, 2, 2, 69},
    {6, 0, 1, 67}, {6, 1, 1, 69}, {6, 2, 1, 72}, {6, 3, 1, 76},
    {7, 0, 3, 74},
};

STrack Compose()
{
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {55, 60, 64}, {55, 59, 62}};
    const int roots[4] = {45, 41, 48, 43};
    const SVoice pad = {0.35, 6.0, 0.5, {1.0, 0.35, 0.1}};
    const SVoice bass = {0.005, 0.35, 0.06, {1.0, 0.5, 0.2}};
    const SVoice lead = {0.006, 0.7, 0.1, {1.0, 0.45, 0.25, 0.12, 0.06}};
    const double bassPattern[5][3] = {{0, 0.4, 0}, {1.5, 0.4, 0}, {2, 0.9, 0}, {3, 0.4, 7}, {3.5, 0.4, 12}};

    STrack mix, melody;
    uint32_t noise = 0x4a7u;
    for (int bar = 0; bar < kBars; bar++)
    {
        double at = bar * 4.0;
        const int* chord = chords[bar % 4];
        for (int k = 0; k < 3; k++)
        {
            AddNote(mix, at, 4, chord[k] - 0.06, 0.05, -0.5, pad);
            AddNote(mix, at, 4, chord[k] + 0.06, 0.05, 0.5, pad);
        }
        for (const auto& b : bassPattern)
            AddNote(mix, at + b[0], b[1], roots[bar % 4] + b[2], 0.22, 0.0, bass);
        if (bar >= 4)
        {
            AddKick(mix, at);
            AddKick(mix, at + 2);
        }
        for (int h = 0; h < 4; h++)
            if (bar >= 4 || h % 2 == 1)
                AddHat(mix, at + h + 0.5, noise);
    }
    for (const SMelodyNote& n : kMelody)
    {
        AddNote(melody, (4 + n.bar) * 4.0 + n.beat, n.beats, n.note, 0.12, -0.1, lead);
        AddNote(melody, (12 + n.bar) * 4.0 + n.beat, n.beats, n.note, 0.12, -0.1, lead);
        AddNote(melody, (12 + n.bar) * 4.0 + n.beat, n.beats, n.note - 12, 0.05, 0.2, lead);
        if (n.bar >= 4)
            AddNote(melody, (16 + n.bar) * 4.0 + n.beat, n.beats, n.note, 0.08, -0.1, lead);
    }
    AddPingPong(melody, 0.3);
    float peak = 0;
    for (long i = 0; i < kLength; i++)
    {
        mix.left[i] += melody.left[i];
        mix.right[i] += melody.right[i];
        peak = std::max(peak, std::max(fabsf(mix.left[i]), fabsf(mix.right[i])));
    }
    for (long i = 0; i < kLength; i++)
    {
        mix.left[i] *= 0.85f / peak;
        mix.right[i] *= 0.85f / peak;
    }
    return mix;
}

// A half cosine from silence over the first kFadeFrames frames and back to
// silence over the last ones.
void FadeEnds(STrack& t)
{
    for (int i = 0; i < kFadeFrames; i++)
    {
        float gain = (float)(0.5 - 0.5 * cos(MD_PI * i / kFadeFrames));
        t.left[i] *= gain;
        t.right[i] *= gain;
        t.left[kLength - 1 - i] *= gain;
        t.right[kLength - 1 - i] *= gain;
    }
}

// The two tracks interleaved, left first.
std::vector<float> Interleave(const STrack& t)
{
    std::vector<float> out((size_t)kLength * 2);
    for (long i = 0; i < kLength; i++)
    {
        out[(size_t)i * 2] = t.left[i];
        out[(size_t)i * 2 + 1] = t.right[i];
    }
    return out;
}

}  // namespace

void MD_WriteMusic(const std::string& dataDir)
{
    STrack mix = Compose();
    FadeEnds(mix);
    std::vector<unsigned char> bytes;
    if (!MD_EncodeVorbis(Interleave(mix), 2, kRate, 0.3f, 0x5c7e1, bytes))
    {
        fprintf(stderr, "makedata: the Vorbis encoder refused its settings\n");
        exit(1);
    }
    MD_WriteFile(dataDir, "Music/skvrn.ogg", bytes);
}
