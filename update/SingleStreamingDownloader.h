// SingleStreamingDownloader: the receive handler of a streaming fetch. Each piece
// of the body arrives in one buffer made at construction (256 KiB) and goes to the
// file at once, so a large archive is never held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "engine/web/ScriptedReceiveHandler.h"

namespace lumo {

class SingleStreamingDownloader : public engine::ScriptedReceiveHandler {
public:
    static constexpr size_t kBufferSize = 262144;

    // Writes to `fs`, which the caller owns and keeps open while the request runs.
    // `total` is the expected byte count, 0 when unknown.
    SingleStreamingDownloader(std::ofstream* fs, int64_t total, size_t bufferSize = kBufferSize);

    std::ofstream* fs;
    int64_t total;
    int64_t receivedLen = 0;

    // Writes the piece and counts it. False (stop receiving) for an empty piece or
    // when the file refuses the bytes (a full disk), so the fetch fails.
    bool OnDataReceived(const uint8_t* bytes, size_t dataLength) override;
    // The announced length replaces the size given at construction.
    void OnContentLength(uint64_t contentLength) override;
    // The whole body arrived: receivedLen becomes total.
    void OnComplete() override;
    // 0 while total is unknown, receivedLen / total below it, then 1.
    float Progress() const override;
    bool IsComplete() const { return total > 0 && receivedLen >= total; }
};

}  // namespace lumo
