/*
 * Fetches small texts as coroutines that poll once per wait, and builds the stamped URLs of files
 * on a server. FetchText wraps FetchUncheckedText and adds the content check when that is on.
 */
#include "update/TextFetch.h"

#include "engine/core/World.h"
#include "engine/web/BufferReceiveHandler.h"
#include "engine/web/WebRequest.h"
#include "update/ContentTrust.h"
#include "update/StallWatch.h"
#include "update/UpdateFiles.h"

namespace lumo {

std::string SignedPlace::Url(const std::string& path) const {
    std::string rel = update_files::ReplaceAll(update_files::EncodePath(path), "//", "/");
    // Doubled slashes are collapsed before the server's separator goes in. With separator "%2F",
    // "a//b" becomes "a/b" and then "a%2Fb".
    if (!server.slash.empty() && server.slash != "/") rel = update_files::ReplaceAll(std::move(rel), "/", server.slash);
    return server.url + rel + "?" + (server.suffix.empty() ? "" : server.suffix + "&") + "ran=" + stamp;
}

engine::Task FetchUncheckedText(engine::World& world, std::string url, engine::WebRequest*& inFlight,
                                FetchedText& out, size_t maxBytes) {
    out = {};
    engine::WebRequest request(url);
    request.SetRequestHeader("Accept-Encoding", "");
    auto* body = request.SetReceiveHandler(std::make_unique<engine::BufferReceiveHandler>(maxBytes));
    request.Send(&world);
    // Declared after `request`, so it is destroyed first and `inFlight` is cleared before the
    // request it points at is gone.
    update_files::InFlight<engine::WebRequest> held(inFlight, &request);
    StallWatch stall;
    co_await engine::WaitUntil([&] { return request.IsDone() || stall.Check(request, world.GetClock().Now()); });
    out.ok = !request.IsTransportError() && request.ResponseCode() == 200;
    if (out.ok) out.text = body->Text();
}

engine::Task FetchText(engine::World& world, std::string url, engine::WebRequest*& inFlight, FetchedText& out,
                       SignedPlace place) {
    co_await FetchUncheckedText(world, std::move(url), inFlight, out, engine::BufferReceiveHandler::kDefaultMaxBytes);
    // Only a successful fetch is checked, and the check gets `out` itself, so read `out` only when
    // this task has ended.
    if (out.ok && ContentTrust::On()) co_await ContentTrust::Check(world, inFlight, std::move(place), out);
}

}  // namespace lumo
