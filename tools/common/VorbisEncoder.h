// Encodes samples as an Ogg Vorbis stream in memory (variable bit rate at a quality), for soundmake and
// for the tests and benchmarks that make their own sound files. It reads samples through a callback and
// returns bytes; it does not resample, normalise or write files. Needs libvorbisenc, not the engine.
#pragma once

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools
{

// sample(frame, channel) gives each sample in [-1, 1], frame by frame and channel by channel within a frame;
// encoder, when not null, is written as the stream's ENCODER tag. False where the encoder refuses the
// settings.
template <typename Sample>
bool EncodeVorbis(std::vector<uint8_t>& bytes, int channels, int rate, size_t frames, float quality,
                  int serial, const char* encoder, Sample&& sample)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0)
    {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    if (encoder) vorbis_comment_add_tag(&vc, "ENCODER", encoder);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    bytes.clear();
    auto put = [&bytes](const ogg_page& page)
    {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0)
        put(og);

    size_t done = 0;
    bool ended = false;
    for (bool eos = false; !eos;)
    {
        if (done < frames)
        {
            size_t count = std::min<size_t>(1024, frames - done);
            float** buffer = vorbis_analysis_buffer(&vd, int(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(done + i, c);
            vorbis_analysis_wrote(&vd, int(count));
            done += count;
        }
        else if (!ended)
        {
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet))
            {
                ogg_stream_packetin(&os, &packet);
                while (!eos && ogg_stream_pageout(&os, &og) != 0)
                {
                    put(og);
                    eos = ogg_page_eos(&og) != 0;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

} // namespace tools
