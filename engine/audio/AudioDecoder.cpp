/*
 * Turns WAV and OGG Vorbis bytes held in memory into interleaved float frames, and packs 16-bit
 * samples back into WAV bytes. ParseWav and OggStream::Open do the checking for both the probe and
 * the open functions, so a probe and its open function accept the same input. A WAV stream
 * converts samples straight from the bytes at its position, while an OGG stream lets vorbisfile
 * pull bytes through callbacks over a Memory cursor. Both streams hold only a view, so the caller
 * must keep the bytes alive.
 */
#include "engine/audio/AudioDecoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <vorbis/vorbisfile.h>

namespace lumo::engine {
namespace {

constexpr int kMaxChannels = 8;
constexpr int kMaxFrequency = 384000;

// Little-endian, so the bytes 44 AC 00 00 give 0xAC44 = 44100. Each char passes through uint8_t
// first, since a signed char of 0x80 or more would spread its sign over the higher bits. The
// caller makes sure that four bytes exist at `at`.
uint32_t U32(std::string_view b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t U16(std::string_view b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

struct WavLayout {
    AudioInfo info;
    int bits = 0;
    size_t dataOffset = 0;
};

// Walks the chunks from byte 12 and stops at the first data chunk, which must come after a valid
// format chunk. On failure `out` may be partly filled, so callers use it only after true.
bool ParseWav(std::string_view b, WavLayout& out, std::string& reason) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        reason = "not a RIFF/WAVE file";
        return false;
    }
    bool haveFmt = false;
    size_t at = 12;
    while (at + 8 <= b.size()) {
        std::string_view id = b.substr(at, 4);
        // Held in 64 bits so it compares directly with `avail`; a size is checked against what
        // remains before it moves `at`.
        uint64_t size = U32(b, at + 4);
        size_t body = at + 8;
        uint64_t avail = b.size() - body;
        if (id == "fmt ") {
            // The fields read below end at byte 16 of the chunk, so a shorter one would be read
            // past its end.
            if (size < 16 || size > avail) {
                reason = "WAV format chunk is cut short";
                return false;
            }
            uint16_t format = U16(b, body);
            out.info.channels = U16(b, body + 2);
            // Capped before the cast, as a rate above INT32_MAX would not fit an int; the range
            // check below then refuses it.
            out.info.frequency = static_cast<int>(std::min<uint32_t>(U32(b, body + 4), INT32_MAX));
            out.bits = U16(b, body + 14);
            // 0xFFFE (extensible) carries plain PCM too; its sub-format is checked below.
            if (format == 0xFFFE && size >= 40) format = U16(b, body + 24);
            // An extensible chunk shorter than 40 bytes has no sub-format to read, keeps 0xFFFE
            // and is refused here.
            if (format != 1) {
                reason = "WAV is not PCM (format " + std::to_string(format) + ")";
                return false;
            }
            if (out.bits != 8 && out.bits != 16) {
                reason = "WAV PCM of " + std::to_string(out.bits) + " bits (8 or 16 are read)";
                return false;
            }
            if (out.info.channels < 1 || out.info.channels > kMaxChannels || out.info.frequency < 1 ||
                out.info.frequency > kMaxFrequency) {
                reason = "WAV channel count or sample rate out of range";
                return false;
            }
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) {
                reason = "WAV data before its format chunk";
                return false;
            }
            // A writer that never came back to fill in the size leaves it too large: take what is there.
            uint64_t bytes = std::min(size, avail);
            // Cannot be zero: the format chunk was accepted only with at least one channel and 8
            // or 16 bits.
            size_t frameBytes = static_cast<size_t>(out.info.channels) * static_cast<size_t>(out.bits / 8);
            // The division drops an incomplete last frame: 10 bytes of 16-bit stereo, at 4 bytes a
            // frame, give 2 frames.
            out.info.frames = static_cast<long long>(bytes / frameBytes);
            out.dataOffset = body;
            return true;
        }
        if (size > avail) break;
        // Chunks start on even offsets, so an odd size is followed by one pad byte: a size of 5
        // moves on by 6.
        at = body + static_cast<size_t>(size) + (size & 1);
    }
    reason = haveFmt ? "WAV has no data chunk" : "WAV has no format chunk";
    return false;
}

class WavStream : public SampleStream {
public:
    WavStream(std::string_view bytes, WavLayout layout) : m_bytes(bytes), m_layout(layout) {}
    long long Read(float* out, long long frames) override {
        const int ch = m_layout.info.channels;
        // Never negative and never past the last frame, which keeps the reads below inside the
        // data chunk that ParseWav measured.
        long long n = std::max(0LL, std::min(frames, m_layout.info.frames - m_pos));
        const size_t bps = static_cast<size_t>(m_layout.bits / 8);
        const char* p = m_bytes.data() + m_layout.dataOffset + static_cast<size_t>(m_pos) * ch * bps;
        for (long long i = 0; i < n * ch; ++i) {
            if (bps == 1) {
                // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0
                // and 255 becomes about 0.992.
                out[i] = (static_cast<float>(static_cast<uint8_t>(p[i])) - 128.0f) / 128.0f;
            } else {
                int16_t v = static_cast<int16_t>(static_cast<uint8_t>(p[2 * i]) | static_cast<uint8_t>(p[2 * i + 1]) << 8);
                // Dividing by 32768 maps -32768 to exactly -1 and leaves 32767 just under 1.
                out[i] = static_cast<float>(v) / 32768.0f;
            }
        }
        m_pos += n;
        return n;
    }
    bool Seek(long long frame) override {
        m_pos = std::clamp(frame, 0LL, m_layout.info.frames);
        return true;
    }

private:
    std::string_view m_bytes;
    WavLayout m_layout;
    long long m_pos = 0;
};

// vorbisfile reads through these callbacks from memory.
struct Memory {
    std::string_view bytes;
    // Stays within 0..bytes.size(): MemRead and MemSeek both keep it there, so the subtraction in
    // MemRead cannot wrap.
    size_t pos = 0;
};
// Follows fread: counts whole items, not bytes. With 10 bytes left, a size of 4 and a count of 5,
// it copies 8 bytes and answers 2.
size_t MemRead(void* ptr, size_t size, size_t count, void* src) {
    auto* m = static_cast<Memory*>(src);
    if (size == 0) return 0;
    size_t n = std::min(count, (m->bytes.size() - m->pos) / size);
    std::memcpy(ptr, m->bytes.data() + m->pos, n * size);
    m->pos += n * size;
    return n;
}
int MemSeek(void* src, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                  : static_cast<ogg_int64_t>(m->bytes.size());
    ogg_int64_t to = base + offset;
    // A target outside the bytes is refused and the position stays as it was; the very end is
    // allowed.
    if (to < 0 || to > static_cast<ogg_int64_t>(m->bytes.size())) return -1;
    m->pos = static_cast<size_t>(to);
    return 0;
}
long MemTell(void* src) { return static_cast<long>(static_cast<Memory*>(src)->pos); }
// The null entry is the close callback: vorbisfile has nothing to close, as the bytes belong to
// the caller.
const ov_callbacks kCallbacks{&MemRead, &MemSeek, nullptr, &MemTell};

// vorbisfile keeps the address of m_mem from Open on, so an opened stream must stay where it is in
// memory.
class OggStream : public SampleStream {
public:
    explicit OggStream(std::string_view bytes) : m_mem{bytes, 0} {}
    ~OggStream() override {
        if (m_open) ov_clear(&m_file);
    }
    bool Open(AudioInfo& info, std::string& reason) {
        int rc = ov_open_callbacks(&m_mem, &m_file, nullptr, 0, kCallbacks);
        if (rc != 0) {
            reason = "OGG does not open as Vorbis (" + std::to_string(rc) + ")";
            return false;
        }
        // Set before the checks below, so that a stream refused by them is still cleared by the
        // destructor.
        m_open = true;
        vorbis_info* vi = ov_info(&m_file, -1);
        ogg_int64_t total = ov_pcm_total(&m_file, -1);
        if (!vi || vi->channels < 1 || vi->channels > kMaxChannels || vi->rate < 1 || vi->rate > kMaxFrequency || total < 0) {
            reason = "OGG stream has no usable length, channels or rate";
            return false;
        }
        // Chained streams may change their layout midway; one layout is played.
        if (ov_streams(&m_file) != 1) {
            reason = "OGG holds chained streams";
            return false;
        }
        info.channels = m_channels = vi->channels;
        info.frequency = static_cast<int>(vi->rate);
        info.frames = m_frames = total;
        return true;
    }
    // vorbisfile hands out one array per channel and may give fewer frames than asked, so this
    // loops and interleaves each batch before the next call replaces the arrays.
    long long Read(float* out, long long frames) override {
        long long done = 0;
        while (done < frames) {
            float** pcm = nullptr;
            int section = 0;
            long want = static_cast<long>(std::min<long long>(frames - done, 4096));
            long got = ov_read_float(&m_file, &pcm, want, &section);
            if (got <= 0) break;  // end, or a damaged page: the rest is silence
            for (long f = 0; f < got; ++f)
                for (int c = 0; c < m_channels; ++c) out[(done + f) * m_channels + c] = pcm[c][f];
            done += got;
        }
        return done;
    }
    bool Seek(long long frame) override { return ov_pcm_seek(&m_file, std::clamp(frame, 0LL, m_frames)) == 0; }

private:
    Memory m_mem;
    OggVorbis_File m_file{};
    bool m_open = false;
    int m_channels = 0;
    long long m_frames = 0;
};

}  // namespace

bool ProbeWav(std::string_view bytes, AudioInfo& info, std::string& reason) {
    WavLayout layout;
    if (!ParseWav(bytes, layout, reason)) return false;
    info = layout.info;
    return true;
}

bool ProbeOgg(std::string_view bytes, AudioInfo& info, std::string& reason) {
    // The temporary stream closes on return; `info` is filled only once all of Open's checks have
    // passed.
    OggStream s(bytes);
    return s.Open(info, reason);
}

std::unique_ptr<SampleStream> OpenWav(std::string_view bytes) {
    WavLayout layout;
    std::string reason;
    if (!ParseWav(bytes, layout, reason)) return nullptr;
    return std::make_unique<WavStream>(bytes, layout);
}

std::unique_ptr<SampleStream> OpenOgg(std::string_view bytes) {
    auto s = std::make_unique<OggStream>(bytes);
    AudioInfo info;
    std::string reason;
    if (!s->Open(info, reason)) return nullptr;
    return s;
}

std::string EncodeWav16(const std::vector<int16_t>& samples, int channels, int frequency) {
    std::string out;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
    };
    auto u16 = [&](uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    out += "RIFF";
    // Counts what follows this field: 4 bytes of WAVE, 24 of format chunk and 8 of data header,
    // then the samples. For 1470 samples that is 36 + 2940 = 2976.
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(frequency));
    // Bytes per second, then bytes per frame: stereo at 44100 gives 176400 and 4.
    u32(static_cast<uint32_t>(frequency * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    out += "data";
    u32(dataBytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}

}  // namespace lumo::engine
