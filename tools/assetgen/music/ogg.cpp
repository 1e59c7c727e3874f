/*
 * Encodes a stereo float buffer as Ogg Vorbis in memory and writes the bytes to disk in one go.
 * writeOgg sets up the libraries in a fixed order, emits the three header packets, feeds the audio
 * in chunks and then ends the stream; after each chunk, drain turns finished blocks into packets
 * and full pages into bytes. The output file is opened last, so a refused encoder setting leaves
 * an existing file untouched.
 */
#include "music/ogg.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace assetgen {
namespace {

void appendPage(std::vector<unsigned char>& out, const ogg_page& pg) {
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
}

// Owns the libvorbis and libogg state, so every exit path frees it.
struct Encoder {
    vorbis_info vi{};
    vorbis_comment vc{};
    vorbis_dsp_state vd{};
    vorbis_block vb{};
    ogg_stream_state os{};
    // Set only after the matching init calls, so an early return from writeOgg clears just what
    // was set up.
    bool dsp = false, stream = false;
    Encoder() {
        vorbis_info_init(&vi);
        vorbis_comment_init(&vc);
    }
    ~Encoder() {
        if (stream) {
            ogg_stream_clear(&os);
        }
        // Teardown runs in reverse: the block goes before the DSP state it was made from, and
        // vorbis_info goes last because the DSP state points to it.
        if (dsp) {
            vorbis_block_clear(&vb);
            vorbis_dsp_clear(&vd);
        }
        vorbis_comment_clear(&vc);
        vorbis_info_clear(&vi);
    }
    // A copy would free the same library buffers twice.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    void drain(std::vector<unsigned char>& out) {
        ogg_packet op;
        ogg_page pg;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // A page comes out only once enough data has gathered; the rest waits in the
                // stream for the final flush.
                while (ogg_stream_pageout(&os, &pg)) {
                    appendPage(out, pg);
                }
            }
        }
    }
};

}  // namespace

bool writeOgg(const std::string& path, const Stereo& audio, int rate, float quality, int serial,
              const char* title) {
    Encoder e;
    if (vorbis_encode_init_vbr(&e.vi, 2, rate, quality) != 0) {
        std::fprintf(stderr, "vorbis encoder refused %d Hz at quality %.2f\n", rate,
                     static_cast<double>(quality));
        return false;
    }
    vorbis_comment_add_tag(&e.vc, "TITLE", title);
    vorbis_comment_add_tag(&e.vc, "ARTIST", "Drizzlewick");
    vorbis_analysis_init(&e.vd, &e.vi);
    vorbis_block_init(&e.vd, &e.vb);
    e.dsp = true;
    ogg_stream_init(&e.os, serial);
    e.stream = true;

    std::vector<unsigned char> out;
    ogg_packet id, comments, codebooks;
    vorbis_analysis_headerout(&e.vd, &e.vc, &id, &comments, &codebooks);
    ogg_stream_packetin(&e.os, &id);
    ogg_stream_packetin(&e.os, &comments);
    ogg_stream_packetin(&e.os, &codebooks);
    ogg_page pg;
    // The audio starts on a fresh page, as the format asks.
    while (ogg_stream_flush(&e.os, &pg)) {
        appendPage(out, pg);
    }

    const std::size_t frames = audio.left.size();
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < frames; at += kChunk) {
        // For 10000 frames the chunks are 4096, 4096 and 1808. The right channel must be at least
        // as long as the left.
        const std::size_t n = std::min(kChunk, frames - at);
        float** buf = vorbis_analysis_buffer(&e.vd, static_cast<int>(n));
        std::copy_n(audio.left.data() + at, n, buf[0]);
        std::copy_n(audio.right.data() + at, n, buf[1]);
        vorbis_analysis_wrote(&e.vd, static_cast<int>(n));
        e.drain(out);
    }
    // Zero samples mark the end of input, which makes the encoder release its last blocks and flag
    // the end of the stream.
    vorbis_analysis_wrote(&e.vd, 0);
    e.drain(out);
    while (ogg_stream_flush(&e.os, &pg)) {
        appendPage(out, pg);
    }

    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace assetgen
