#include "update/TextFetch.h"

#include "engine/core/World.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "update/StallWatch.h"
#include "update/UpdateFiles.h"

namespace lumo {

engine::Task FetchText(engine::World& world, std::string url, engine::WebRequest*& inFlight, FetchedText& out) {
    out = {};
    engine::WebRequest request(url);
    request.SetRequestHeader("Accept-Encoding", "");
    auto* body = request.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>());
    request.Send(&world);
    update_files::InFlight<engine::WebRequest> held(inFlight, &request);
    StallWatch stall;
    co_await engine::WaitUntil([&] { return request.IsDone() || stall.Check(request, world.GetClock().Now()); });
    out.ok = !request.IsTransportError() && request.ResponseCode() == 200;
    if (out.ok) out.text = body->Text();
}

}  // namespace lumo
