/*
 * Decodes WAV bytes or an Ogg file into float samples and finds known samples inside a recording.
 * Wave_BestLag slides the samples along the recording and scores the lags with Wave_Correlation. A
 * lag found this way can serve as the offset for Wave_Subtract, which takes known parts out of the
 * recording in place, so that what remains can be searched or measured with Wave_Rms. Apart from
 * that change to the recording, no state passes from one call to the next.
 */
#include "tests/gl/WaveMatch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vorbis/vorbisfile.h>

static uint32_t WaveMatch_U32(const std::string& b, size_t at)
{
    uint32_t v;
    // memcpy allows any alignment. The bytes keep host order, which fits RIFF's little-endian
    // fields on a little-endian machine. The caller makes sure that the 4 bytes exist.
    memcpy(&v, &b[at], 4);
    return v;
}

static uint16_t WaveMatch_U16(const std::string& b, size_t at)
{
    uint16_t v;
    memcpy(&v, &b[at], 2);
    return v;
}

bool Wave_Read(const std::string& bytes, SWaveTrack* track, std::string* error)
{
    track->samples.clear();
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 4, "WAVE"))
    {
        *error = "not a RIFF WAVE file";
        return false;
    }
    int format = 0, bits = 0, channels = 0;
    // Walks the chunks after the 12-byte header, as long as a whole 8-byte chunk header fits.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        std::string id = bytes.substr(at, 4);
        size_t size = WaveMatch_U32(bytes, at + 4);
        size_t body = at + 8;
        // The last basic field ends at byte 16. A shorter or cut chunk is skipped, which leaves
        // format at 0 and makes the data chunk fail below.
        if (id == "fmt " && size >= 16 && body + size <= bytes.size())
        {
            format = WaveMatch_U16(bytes, body);
            channels = WaveMatch_U16(bytes, body + 2);
            track->rate = (int)WaveMatch_U32(bytes, body + 4);
            bits = WaveMatch_U16(bytes, body + 14);
            if (format == 0xFFFE && size >= 26)
                format = WaveMatch_U16(bytes, body + 24);  // the extensible form's sub-format
        }
        else if (id == "data")
        {
            // The format must already be known here, so a data chunk that comes before "fmt " is
            // refused.
            bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if (!(pcm16 || float32) || channels < 1)
            {
                *error = "format " + std::to_string(format) + ", " + std::to_string(bits) + " bits, " +
                         std::to_string(channels) + " channels";
                return false;
            }
            size_t frameBytes = (size_t)channels * bits / 8;
            // Comparing size with the bytes left avoids a sum with a huge size. The loop condition
            // keeps body within the file, so the subtraction cannot wrap.
            size_t end = size > bytes.size() - body ? bytes.size() : body + size;  // a file cut short
            // A partial frame at the end is dropped.
            for (size_t f = body; f + frameBytes <= end; f += frameBytes)
            {
                float sum = 0;
                for (int c = 0; c < channels; c++)
                {
                    size_t s = f + (size_t)c * bits / 8;
                    // Dividing by 32768 maps -32768 to exactly -1. Channels are added and not
                    // averaged, so two at 0.25 give 0.5.
                    if (pcm16)
                        sum += (int16_t)WaveMatch_U16(bytes, s) / 32768.0f;
                    else
                    {
                        float v;
                        memcpy(&v, &bytes[s], 4);
                        sum += v;
                    }
                }
                track->samples.push_back(sum);
            }
            return true;
        }
        // Chunks start at even offsets: a 5-byte body at 20 is followed by a pad byte, and the
        // next chunk starts at 26.
        at = body + size + (size & 1);
    }
    *error = "no data chunk";
    return false;
}

std::vector<SWaveTrack> Wave_ReadOgg(const std::string& path, size_t frames)
{
    std::vector<SWaveTrack> tracks;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) < 0)
        return tracks;
    vorbis_info* info = ov_info(&file, -1);
    tracks.resize(info->channels);
    for (SWaveTrack& t : tracks)
        t.rate = (int)info->rate;
    while (tracks[0].samples.size() < frames)
    {
        float** pcm;
        int section;
        long got = ov_read_float(&file, &pcm, 4096, &section);
        // 0 is the end of the file and a negative value an error; both stop the loop and keep the
        // samples read so far.
        if (got <= 0)
            break;
        // pcm points into the decoder's own buffers, so the block is copied before the next read.
        // The inner bound trims a block that would pass frames.
        for (size_t c = 0; c < tracks.size(); c++)
            for (long i = 0; i < got && tracks[c].samples.size() < frames; i++)
                tracks[c].samples.push_back(pcm[c][i]);
    }
    ov_clear(&file);
    return tracks;
}

double Wave_Correlation(const std::vector<float>& recording, size_t at, const float* samples, size_t n)
{
    if (at + n > recording.size())
        return 0;
    double cross = 0, rec = 0, own = 0;
    for (size_t i = 0; i < n; i++)
    {
        double r = recording[at + i], s = samples[i];
        cross += r * s;
        rec += r * r;
        own += s * s;
    }
    // Scaling by both energies removes loudness: a recording at half the level of samples gives
    // 0.5 / sqrt(0.25 * 1) = 1.
    return rec > 0 && own > 0 ? cross / sqrt(rec * own) : 0;
}

SWaveMatch Wave_BestLag(const std::vector<float>& recording, const float* samples, size_t n, size_t from, size_t to)
{
    SWaveMatch best;
    best.lag = from;
    // Below the lowest possible correlation of -1, so the first lag is taken. The strict
    // comparison keeps the earliest of equal lags, and an empty range returns -2.
    best.score = -2;
    for (size_t lag = from; lag <= to; lag++)
    {
        double c = Wave_Correlation(recording, lag, samples, n);
        if (c > best.score)
        {
            best.score = c;
            best.lag = lag;
        }
    }
    return best;
}

std::vector<double> Wave_Subtract(std::vector<float>& recording, size_t at, size_t n,
                                  const std::vector<const float*>& parts)
{
    size_t k = parts.size();
    if (at + n > recording.size())
        return {};
    // The normal equations [A | b], solved by elimination with partial pivoting.
    std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
    // a[r][c] is the dot product of parts r and c, and the last column that of part r with the
    // recording.
    for (size_t i = 0; i < n; i++)
        for (size_t r = 0; r < k; r++)
        {
            for (size_t c = 0; c < k; c++)
                a[r][c] += (double)parts[r][i] * parts[c][i];
            a[r][k] += (double)parts[r][i] * recording[at + i];
        }
    for (size_t c = 0; c < k; c++)
    {
        size_t pivot = c;
        for (size_t r = c + 1; r < k; r++)
            if (fabs(a[r][c]) > fabs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        // A pivot near 0 means that a part is silent or a combination of the others. Returning
        // here leaves the recording unchanged.
        if (fabs(a[c][c]) < 1e-9)
            return {};
        // The column is cleared above and below the pivot, so each gain later needs one division
        // and no back substitution.
        for (size_t r = 0; r < k; r++)
            if (r != c)
            {
                double f = a[r][c] / a[c][c];
                for (size_t j = c; j <= k; j++)
                    a[r][j] -= f * a[c][j];
            }
    }
    std::vector<double> gains(k);
    for (size_t c = 0; c < k; c++)
        gains[c] = a[c][k] / a[c][c];
    for (size_t i = 0; i < n; i++)
    {
        double fit = 0;
        for (size_t c = 0; c < k; c++)
            fit += gains[c] * parts[c][i];
        recording[at + i] -= (float)fit;
    }
    return gains;
}

double Wave_Rms(const std::vector<float>& recording, size_t at, size_t n)
{
    double sum = 0;
    size_t count = 0;
    // Counting the samples really read keeps the mean right when the range runs past the end; with
    // none, the result is 0.
    for (size_t i = at; i < at + n && i < recording.size(); i++, count++)
        sum += (double)recording[i] * recording[i];
    return count ? sqrt(sum / count) : 0;
}
