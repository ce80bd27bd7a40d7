// FetchText: the downloaders' small text requests (file lists, archive descriptions).
#pragma once

#include <string>

#include "engine/time/Task.h"

namespace lumo::engine {
class WebRequest;
class World;
}  // namespace lumo::engine

namespace lumo {

struct FetchedText {
    bool ok = false;   // a 200 without a transport error
    std::string text;  // the body when ok
};

// Frame-stepped: GETs `url` with an empty "Accept-Encoding" and fills `out`. A server
// that sends nothing for the stall time fails it. `inFlight` points at the request
// while it runs (so a cancel can abort it) and is cleared however the task ends.
engine::Task FetchText(engine::World& world, std::string url, engine::WebRequest*& inFlight, FetchedText& out);

}  // namespace lumo
