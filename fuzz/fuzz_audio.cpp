// Sounds: WAV and OGG headers, then the whole stream decoded and sought.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/bundles/AudioClip.h"
#include "fuzz/FuzzSupport.h"

// Takes one input through the decoder and then the stream. Bytes are either refused with a reason,
// or give a clip that must open, read finite samples and take a seek to its middle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reason;
    auto clip = lumo::engine::AudioClip::Decode("fuzz", std::string_view(reinterpret_cast<const char*>(data), size), reason);
    if (!clip) {
        if (reason.empty()) lumo::fuzz::Violation("a refusal without a reason");
        return 0;
    }
    auto stream = clip->OpenStream();
    if (!stream) lumo::fuzz::Violation("a clip that decoded once no longer opens");
    // Read counts sample frames and the buffer holds floats, so a stereo clip needs 512 * 2 = 1024
    // of them; the finite check below scales n the same way.
    std::vector<float> buf(static_cast<size_t>(512 * clip->Channels()));
    long long total = 0;
    // Bounded: a header may claim hours of sound.
    for (int i = 0; i < 64; ++i) {
        long long n = stream->Read(buf.data(), 512);
        if (n < 0 || n > 512) lumo::fuzz::Violation("a read outside the buffer");
        if (n == 0) break;
        total += n;
        for (long long k = 0; k < n * clip->Channels(); ++k)
            if (!std::isfinite(buf[static_cast<size_t>(k)])) lumo::fuzz::Violation("a sample that is not finite");
    }
    stream->Seek(clip->Samples() / 2);
    stream->Read(buf.data(), 512);
    return 0;
}
