/*
 * Points the logger's two streams at temporary files, writes a line at four levels, and compares
 * the exact bytes each file received.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace lumo::engine {
namespace {

// The rewind is needed because writing left the position at the end. c is an int so that EOF stays
// distinct from a 0xFF byte.
std::string Contents(std::FILE* f) {
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
    return out;
}

// Info lines stay on the console stream; the other levels go to the error stream.
TEST(LogTest, InfoGoesToTheConsoleStreamTheOtherLevelsToTheErrorStream) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ASSERT_TRUE(out && err);
    Log::SetConsole(true);
    Log::SetConsoleStream(out);
    Log::SetErrorStream(err);
    Log::Info("an info line");
    Log::Warning("a warning");
    Log::Error("an error");
    Log::Exception("an exception");
    Log::SetConsole(false);
    // Logger settings are static, so both streams are detached before fclose; a later log line
    // must not reach a closed FILE.
    Log::SetConsoleStream(nullptr);
    Log::SetErrorStream(nullptr);
    EXPECT_EQ(Contents(out), "an info line\n");
    EXPECT_EQ(Contents(err), "[warning] a warning\n[error] an error\n[exception] an exception\n");
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace lumo::engine
