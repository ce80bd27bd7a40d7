/*
 * Builds encoded pictures and sounds wholly in memory and returns the bytes of a finished file in
 * a string. PNG data comes from stb through a write callback, and WAV encoding is handed to the
 * engine's own encoder. For OGG, samples go through the Vorbis analysis buffer, come out as
 * blocks, then packets, then Ogg pages, and are appended to the result. The three Vorbis header
 * packets have to enter the stream before any audio packet.
 */
#include "tests/support/Media.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include <stb_image_write.h>
#include <vorbis/vorbisenc.h>

#include "engine/audio/AudioDecoder.h"

namespace lumo::test {

std::string MakePng(int w, int h, uint32_t rgba, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> px = pixels;
    // Bytes are taken from the high end down: 0xFF8000FF gives FF, 80, 00, FF, so red comes first
    // and alpha last.
    if (px.empty())
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 4; ++c) px.push_back(static_cast<uint8_t>(rgba >> (24 - 8 * c)));
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

std::string MakeWav16(const std::vector<int16_t>& samples, int channels, int frequency) {
    return engine::EncodeWav16(samples, channels, frequency);
}

std::string MakeOggSine(double seconds, int channels, int frequency, double hz) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, frequency, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 12345);
    std::string out;
    // A forced flush writes out whatever is pending, even a part-filled page; otherwise a page
    // leaves only once libogg considers it full.
    auto flush = [&](bool force) {
        ogg_page og;
        while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<char*>(og.header), static_cast<size_t>(og.header_len));
            out.append(reinterpret_cast<char*>(og.body), static_cast<size_t>(og.body_len));
        }
    };
    ogg_packet h, hc, hcode;
    vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
    ogg_stream_packetin(&os, &h);
    ogg_stream_packetin(&os, &hc);
    ogg_stream_packetin(&os, &hcode);
    // Forced so that the headers end their page and audio starts on a fresh one, as Vorbis in Ogg
    // requires.
    flush(true);
    const long total = std::lround(seconds * frequency);
    long done = 0;
    while (true) {
        // One second at 44100 Hz goes in as 43 chunks of 1024, then one of 68, then a pass with n
        // at 0.
        long n = std::min<long>(1024, total - done);
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                float v = 0.5f * static_cast<float>(std::sin(2 * M_PI * hz * static_cast<double>(done + i) / frequency));
                for (int c = 0; c < channels; ++c) buf[c][i] = v;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            // Zero samples tell the encoder that the input is over; the last blocks, and the
            // packet marked e_o_s, come out after this.
            vorbis_analysis_wrote(&vd, 0);
        }
        bool eos = false;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                flush(false);
                if (op.e_o_s) eos = true;
            }
        }
        if (eos || n <= 0) break;
    }
    flush(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace lumo::test
