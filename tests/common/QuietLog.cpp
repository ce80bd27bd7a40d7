// Log lines are checked through LogCapture; keep them off the console.
#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace {

class QuietLog : public ::testing::Environment {
public:
    void SetUp() override { lumo::engine::Log::SetConsole(false); }
};

[[maybe_unused]] ::testing::Environment* const g_quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);

}  // namespace
