// SingleStreamingWebRequest: a GET streamed straight into a file, with progress.
// The owner waits on it, then calls Dispose() whatever the outcome and decides what
// becomes of a partly written file.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "engine/web/WebRequest.h"
#include "update/BaseCustomWebRequest.h"
#include "update/SingleStreamingDownloader.h"
#include "update/StallWatch.h"

namespace lumo {

class SingleStreamingWebRequest : public BaseCustomWebRequest {
public:
    // Deletes `localFile` if it exists, opens it anew (its directory must exist) and
    // sends the GET on `world` (the current world when null) with "Accept-Encoding"
    // empty. When the file cannot be opened nothing is sent: isError is set and an
    // error is logged.
    SingleStreamingWebRequest(std::string webUrl, std::string localFile, int64_t totalSize,
                              engine::World* world = nullptr);
    // Dispose().
    ~SingleStreamingWebRequest() override;

    // The output file; null once closed.
    std::ofstream* fs() const { return m_fs.get(); }
    // The engine request; null once disposed (or never sent).
    engine::WebRequest* request() const { return m_request.get(); }
    const std::string& LocalFile() const { return m_localFile; }

    // The receive handler's progress; its last value once disposed.
    float Progress() const override;
    // Calls OnProgress, then waits while the request runs with status 0 or 200.
    // Any other status (206 included), a transport error or a server silent for
    // StallWatch::kStallSeconds logs "SingleStreamingWebRequest:" with the code,
    // sets isError and ends the wait.
    bool KeepWaiting() override;
    // Closes the file, then disposes the request; errors are swallowed.
    void Dispose() override;

private:
    std::string m_localFile;
    std::unique_ptr<std::ofstream> m_fs;
    std::unique_ptr<engine::WebRequest> m_request;
    SingleStreamingDownloader* m_handler = nullptr;  // owned by m_request
    engine::World* m_world = nullptr;
    StallWatch m_stall;
    float m_lastProgress = 0.0f;
};

}  // namespace lumo
