// ContentScramble: how an iOS package stores its archives: every byte XOR one key
// byte, under the archive's name followed by a suffix. Both are build settings
// shared by the packaging step and the first-run extraction.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

class ContentScramble {
public:
    // The name ending of a scrambled archive, such as "mainapp.zip" + Suffix().
    static const char* Suffix();
    static uint8_t Key();
    // Scrambles or unscrambles `bytes` in place (the operation is its own inverse).
    static void Apply(std::string& bytes);
    // Reads `scrambled`, writes its plain bytes to `plain` (atomically) and deletes
    // `scrambled`. False with a reason when a step fails; `scrambled` then stays.
    static bool UnscrambleFile(const std::string& scrambled, const std::string& plain, std::string* error = nullptr);
};

}  // namespace lumo
