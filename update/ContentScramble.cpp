/*
 * Undoes the one-byte XOR of a stored archive, holding the whole file in memory. The suffix and
 * key come from build macros, so the packaging side must be built with the same values.
 */
#include "update/ContentScramble.h"

#include <cstdio>

#include "engine/files/FileUtil.h"

// Build settings (update/CMakeLists.txt).
#ifndef LUMO_SCRAMBLE_SUFFIX
#define LUMO_SCRAMBLE_SUFFIX ".lumox"
#endif
#ifndef LUMO_SCRAMBLE_KEY
#define LUMO_SCRAMBLE_KEY 0x5A
#endif

namespace lumo {

const char* ContentScramble::Suffix() { return LUMO_SCRAMBLE_SUFFIX; }

uint8_t ContentScramble::Key() { return static_cast<uint8_t>(LUMO_SCRAMBLE_KEY); }

void ContentScramble::Apply(std::string& bytes) {
    const char key = static_cast<char>(Key());
    for (char& c : bytes) c ^= key;
}

bool ContentScramble::UnscrambleFile(const std::string& scrambled, const std::string& plain, std::string* error) {
    std::string bytes;
    if (!engine::ReadFile(scrambled, bytes, error)) return false;
    Apply(bytes);
    if (!engine::WriteFileAtomic(plain, bytes, error)) return false;
    // Deleted last, once the plain file is written, so a failure before this leaves the source for
    // another try.
    std::remove(scrambled.c_str());
    return true;
}

}  // namespace lumo
