/*
 * Runs the command given by the program's arguments on the standard streams, with SIGINT and
 * SIGTERM asking it to stop rather than ending the process outright.
 */
#include <csignal>
#include <cstdio>
#include <iostream>

#include "app/Commands.h"
#include "engine/core/Log.h"

namespace {
void OnSignal(int) { lumo::app::RequestStop(); }
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    lumo::engine::Log::SetConsoleStream(stdout);
    lumo::engine::Log::SetErrorStream(stderr);
    std::vector<std::string> args(argv + 1, argv + argc);
    return lumo::app::RunCommand(args, std::cout, std::cerr);
}
