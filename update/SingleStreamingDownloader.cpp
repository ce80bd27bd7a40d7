/*
 * Passes received pieces to a file stream and keeps the byte counts from which progress is
 * computed.
 */
#include "update/SingleStreamingDownloader.h"

namespace lumo {

SingleStreamingDownloader::SingleStreamingDownloader(std::ofstream* fs, int64_t total, size_t bufferSize)
    : engine::ScriptedReceiveHandler(bufferSize), fs(fs), total(total) {}

bool SingleStreamingDownloader::OnDataReceived(const uint8_t* bytes, size_t dataLength) {
    if (!bytes || dataLength == 0) return false;
    if (!fs || !fs->write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(dataLength))) return false;
    // Counted only after the write succeeded, so refused bytes never show as progress.
    receivedLen += static_cast<int64_t>(dataLength);
    return true;
}

void SingleStreamingDownloader::OnContentLength(uint64_t contentLength) { total = static_cast<int64_t>(contentLength); }

void SingleStreamingDownloader::OnComplete() { receivedLen = total; }

float SingleStreamingDownloader::Progress() const {
    if (total == 0) return 0.0f;
    // The division is done in double because a float cannot hold large byte counts exactly; 50 of
    // 200 bytes gives 0.25.
    if (receivedLen < total) return static_cast<float>(static_cast<double>(receivedLen) / static_cast<double>(total));
    return 1.0f;
}

}  // namespace lumo
