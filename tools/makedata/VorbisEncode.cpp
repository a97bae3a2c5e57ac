/*
 * Encodes interleaved float samples into one Ogg Vorbis stream held in memory. Three header
 * packets go first, then the audio passes in chunks through analysis, bitrate management and
 * paging, and each completed page is appended to the output. A zero-length write ends the audio,
 * and a last flush empties the pager.
 */
#include "tools/makedata/VorbisEncode.h"

#include <algorithm>
#include <vorbis/vorbisenc.h>

// The page points into the stream state's own buffers, so its bytes are copied before the next
// call on that stream.
static void AppendPage(std::vector<unsigned char>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

bool MD_EncodeVorbis(const std::vector<float>& samples, int channels, int rate, float quality, int serial,
                     std::vector<unsigned char>& out)
{
    out.clear();
    vorbis_info info;
    vorbis_info_init(&info);
    // Testing channels first also keeps the later division by it from being by zero.
    if (channels < 1 || vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);

    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    // Flushing, unlike pageout, closes a part-filled page, so audio starts on a fresh page as the
    // Vorbis mapping requires.
    while (ogg_stream_flush(&stream, &page))
        AppendPage(out, page);

    // Chunks of frames, then an empty write that marks the end of the stream.
    const long chunk = 4096;
    // The division drops an incomplete last frame: 9 stereo samples make 4 frames.
    const long frames = (long)(samples.size() / channels);
    for (long at = 0;; at += chunk)
    {
        // With 10000 frames, n is 4096, 4096, 1808 and then -2288, which becomes the closing write
        // of 0.
        long n = std::min(chunk, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&dsp, (int)n);
            for (long i = 0; i < n; i++)
                for (int c = 0; c < channels; c++)
                    buffer[c][i] = samples[(size_t)(at + i) * channels + c];
        }
        vorbis_analysis_wrote(&dsp, n > 0 ? (int)n : 0);
        // One write may complete no block or several, so blocks are drained until none is ready.
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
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

    // The block and the analysis state refer to info, so info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
