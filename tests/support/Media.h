// Pictures and sounds made in tests: PNG of known pixels, WAV of known samples and
// OGG Vorbis of a sine, so decoders are checked against what went in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::test {

// A w x h PNG; every pixel `rgba` unless `pixels` (w*h*4 bytes, top row first) is given.
std::string MakePng(int w, int h, uint32_t rgba = 0xFF0000FF, const std::vector<uint8_t>& pixels = {});
// 16-bit PCM WAV of interleaved samples.
std::string MakeWav16(const std::vector<int16_t>& samples, int channels, int frequency);
// An OGG Vorbis file of a sine of `hz` at amplitude 0.5 on every channel.
std::string MakeOggSine(double seconds, int channels = 1, int frequency = 44100, double hz = 440.0);

}  // namespace lumo::test
