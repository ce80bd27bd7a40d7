// FetchText: the downloaders' small text requests (file lists, archive descriptions).
#pragma once

#include <cstddef>
#include <string>

#include "engine/time/Task.h"
#include "update/ConfigUrls.h"

namespace lumo::engine {
class WebRequest;
class World;
}  // namespace lumo::engine

namespace lumo {

struct FetchedText {
    bool ok = false;   // a 200 without a transport error
    std::string text;  // the body when ok
};

// Where a list or description sits on its server, so that its signature and its
// version folder's statement can be found (ContentTrust.h).
struct SignedPlace {
    ConfigUrls server;  // the server it came from
    std::string root;   // its version folder, "android/production/12/"
    std::string name;   // its name there, "mainapp.txt" or "puzzle.zip.txt"
    std::string stamp;  // the "ran=" value, so that no cache answers for the server

    // The URL of `path` (below the server's root) with the server's separator,
    // suffix and the stamp.
    std::string Url(const std::string& path) const;
};

// Frame-stepped: GETs `url` with an empty "Accept-Encoding" and fills `out`. A server
// that sends nothing for the stall time fails it. `inFlight` points at the request
// while it runs (so a cancel can abort it) and is cleared however the task ends.
// With a content key in force the text reaches `out` only once its signature and
// statement, found from `place`, check; otherwise `out.ok` is false and the reason
// is logged. Pass `place` as a named variable: GCC 12 destroys a braced temporary
// argument of a coroutine twice.
engine::Task FetchText(engine::World& world, std::string url, engine::WebRequest*& inFlight, FetchedText& out,
                       SignedPlace place);
// The same without any check, and with a body cap: for signatures and statements.
engine::Task FetchUncheckedText(engine::World& world, std::string url, engine::WebRequest*& inFlight,
                                FetchedText& out, size_t maxBytes);

}  // namespace lumo
