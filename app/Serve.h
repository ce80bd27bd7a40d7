// `lumo serve DIR [--port N]`: the static content server for content developers.
// Serves a content server folder on 127.0.0.1 (the engine's StaticServer), prints
// its address, logs one line per request and stops cleanly on Ctrl-C.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace lumo::app {

struct ServeOptions {
    std::string dir;
    int port = 0;  // 0 picks a free port
};

// Parses the arguments after `serve`; false with one line in `error` when they are bad.
bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& error);

// Serves until SIGINT, SIGTERM or StopServe(). Prints the address, then
// "METHOD PATH STATUS BYTES" per request (the path without its query). Returns 0,
// or 2 with one line on `err` when the directory is missing or the port is taken.
// `onListening` (may be empty) hears the port once the server listens.
int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::function<void(int port)>& onListening = {});

// The whole subcommand: options, help, then Serve. Exit codes as RunCommand.
int ServeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Ends a running Serve; safe from a signal handler and from any thread.
void StopServe();

}  // namespace lumo::app
