#include "engine/files/Directories.h"

#include <filesystem>

namespace lumo::engine {

void Directories::SetPackage(const std::string& dir) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(dir, ec);
    packageDir = ec ? dir : abs.lexically_normal().string();
    while (packageDir.size() > 1 && packageDir.back() == '/') packageDir.pop_back();
    packageUrl = "file://" + packageDir;
}

}  // namespace lumo::engine
