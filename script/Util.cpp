/*
 * Collects helpers shared by scripts and C++: rounding, random values and ids, lookups in the
 * scene tree, paths and files, textures, platform tests, logging, calls into Lua, and MD5 digests.
 * Path and platform answers are read from the current World at the time of the call, with
 * fallbacks when there is none. Lookups and loads answer null or nothing on failure, while file
 * writes and deletions report it by throwing. The MD5 functions share one context per thread and
 * must run Context, the updates and Finish in that order.
 */
#include "script/Util.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include <fcntl.h>
#include <lua.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/files/FileUtil.h"
#include "engine/lua/ClassInfo.h"
#include "engine/render/Graphics.h"
#include "engine/render/Png.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/Font.h"
#include "script/LuaManager.h"
#include "services/AndroidHelper.h"
#include "services/NativeTypes.h"
#include "services/PluginManager.h"

namespace lumo {
namespace {

// Fetched once: an implicit fetch on every digest costs more than hashing a small file.
const EVP_MD* Md5() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::string Hex(const unsigned char* digest, unsigned length) {
    static const char* kDigits = "0123456789abcdef";
    std::string out(32, '0');
    // Padded on the left to 32 digits, as the format wants, whatever the length.
    size_t start = length >= 16 ? 0 : (16 - length) * 2;
    // A 16-byte digest fills the string exactly, with byte 0xAF becoming 'a', 'f'; the cap at 16
    // keeps a longer digest from writing past the 32 digits.
    for (unsigned i = 0; i < length && i < 16; ++i) {
        out[start + i * 2] = kDigits[digest[i] >> 4];
        out[start + i * 2 + 1] = kDigits[digest[i] & 15];
    }
    return out;
}

// One context per thread, reset for every file: making a context costs OpenSSL 3
// about as much as hashing 20 KB.
EVP_MD_CTX* Context() {
    // The init call also wipes what an earlier, abandoned digest left behind. The thread keeps
    // ownership of the returned context, so callers must not free it or interleave two digests on
    // one thread.
    thread_local std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), Md5(), nullptr) != 1) throw std::runtime_error("MD5 is not available");
    return ctx.get();
}

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(ctx, digest, &length) != 1) throw std::runtime_error("MD5 digest failed");
    return Hex(digest, length);
}


engine::Platform CurrentPlatform() {
    engine::World* world = engine::World::Current();
    return world ? world->GetDevice().platform : engine::Platform::Desktop;
}

std::string PackageDir() {
    engine::World* world = engine::World::Current();
    return world ? world->Dirs().packageDir : std::string();
}

// Seeded once per process. Drawing changes the shared state without a lock, so callers must not
// draw from two threads at once.
std::mt19937_64& Generator() {
    static std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// Round half to even (the default rounding mode), then the range of I.
template <class I>
I WholeNumber(double value, const char* type) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    double r = std::nearbyint(value);
    // 2^63 and 2^31 are exact doubles: the upper bound is exclusive.
    constexpr double limit = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
    // Written as a negated test so that NaN, which fails both comparisons, throws too. For
    // int32_t, 2147483647.5 rounds to 2147483648, which equals the limit, and throws, while
    // -2147483648 passes.
    if (!(r >= -limit && r < limit)) throw std::overflow_error(std::string("value out of the range of ") + type);
    return static_cast<I>(r);
}

// String keys with string values of the table on top of L's stack.
void StringPairs(lua_State* L, std::map<std::string, std::string>& out) {
    // lua_next starts from a nil key; when it returns 0 it has popped the last key, so the table
    // is on top again.
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        // Types are tested before any conversion: lua_tolstring turns a number into a string in
        // place, and doing that to a key would derail lua_next. Number values are skipped as well,
        // so {a = 1} adds nothing.
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TSTRING) {
            size_t kn = 0, vn = 0;
            const char* k = lua_tolstring(L, -2, &kn);
            const char* v = lua_tolstring(L, -1, &vn);
            out[std::string(k, kn)] = std::string(v, vn);
        }
        // Drops the value and keeps the key, which the next lua_next needs.
        lua_pop(L, 1);
    }
}

}  // namespace

int32_t Util::Int(double value) { return WholeNumber<int32_t>(value, "an int"); }

int64_t Util::Long(double value) { return WholeNumber<int64_t>(value, "a long"); }

double Util::Rounded2(double value) {
    // As the float it becomes first: 2.675 is 2.67499995... and rounds down.
    double f = static_cast<float>(value);
    // 2.675 becomes about 267.499995 and then 2.67. An exact half goes to the even side: 0.125
    // gives 12.5 and then 0.12.
    return std::nearbyint(f * 100.0) / 100.0;
}

float Util::Float(double value) { return static_cast<float>(Rounded2(value)); }

int32_t Util::RandomInt(int32_t min, int32_t max) {
    // max is exclusive: RandomInt(1, 4) gives 1, 2 or 3. The early return also keeps max - 1 from
    // overflowing, since no min is below the smallest int.
    if (min >= max) return min;
    return std::uniform_int_distribution<int32_t>(min, max - 1)(Generator());
}

float Util::Random(float min, float max) {
    // The negated test returns min for NaN bounds too. Below, the distribution excludes its upper
    // end, so the next float above max is passed to let max itself come up.
    if (!(min < max)) return min;
    // Both ends included.
    return std::uniform_real_distribution<float>(min, std::nextafter(max, INFINITY))(Generator());
}

std::string Util::Uid(const std::string& text) {
    size_t at = text.rfind('_');
    // "item_12_7" gives "7", and a trailing '_' gives an empty string.
    return at == std::string::npos ? text : text.substr(at + 1);
}

std::string Util::GUID() {
    uint64_t hi = Generator()(), lo = Generator()();
    hi = (hi & ~0xF000ull) | 0x4000ull;              // version 4
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
    lo = (lo & ~(3ull << 62)) | (2ull << 62);        // RFC 4122 variant
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(hi >> 32),
                  static_cast<unsigned>((hi >> 16) & 0xFFFF), static_cast<unsigned>(hi & 0xFFFF),
                  static_cast<unsigned>(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

std::string Util::GetTimeString() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    double ms = std::chrono::duration<double, std::milli>(since).count();
    return std::to_string(static_cast<long long>(std::nearbyint(ms)));
}

engine::SceneObject* Util::Child(engine::Transform* t, std::string_view path) {
    if (!t) return nullptr;
    engine::Transform* found = t->Find(path);
    return found ? found->Object() : nullptr;
}

engine::SceneObject* Util::Child(engine::SceneObject* o, std::string_view path) {
    // The conditional has type engine::Transform*, so a null object reaches the Transform
    // overload, which answers null, and not this function again.
    return Child(o ? o->GetTransform() : nullptr, path);
}

// Looks under the parent, so the path names a sibling or something below one; with a null parent
// the answer is null.
engine::SceneObject* Util::Peer(engine::Transform* t, std::string_view path) {
    return t ? Child(t->Parent(), path) : nullptr;
}

engine::SceneObject* Util::Peer(engine::SceneObject* o, std::string_view path) {
    return Peer(o ? o->GetTransform() : nullptr, path);
}

void Util::Enable(engine::Component* c, bool enabled) {
    if (c) c->SetEnabled(enabled);
}

void Util::ClearChild(engine::Transform* t) {
    if (!t) return;
    // Works on its own copy of the list, so that destroying an object cannot disturb the walk, and
    // goes from the last child to the first.
    std::vector<engine::Transform*> children = t->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->GetWorld().Destroy((*it)->Object());
}

// The result ends in '/', so callers append a relative path directly. Phones use the writable
// directory, other devices the package directory.
std::string Util::DataPath() {
    engine::World* world = engine::World::Current();
    if (!world) return "/";
    const engine::Directories& dirs = world->Dirs();
    return (world->GetDevice().IsPhone() ? dirs.writableDir : dirs.packageDir) + "/";
}

std::string Util::GetRelativePath() {
    if (IsMobile()) return "file:///" + DataPath();
    return "file://" + PackageDir() + "/";
}

std::string Util::AppContentPath() {
    switch (CurrentPlatform()) {
        // "!/" separates the archive from the entry inside it, so this is a URL for a reader of
        // archives and not a path to open.
        case engine::Platform::Android: return "jar:file://" + PackageDir() + "!/assets/";
        case engine::Platform::IOS: return PackageDir() + "/Raw/";
        default: return PackageDir() + "/";
    }
}

bool Util::HaveDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

void Util::DeleteDirectory(const std::string& path, bool recursive) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is refused with an exception.
    // Without `recursive`, a directory that still has entries makes remove fail, which throws
    // below.
    if (!fs::is_directory(fs::symlink_status(path, ec))) throw std::runtime_error("DeleteDirectory: no directory " + path);
    if (recursive) fs::remove_all(path, ec);
    else fs::remove(path, ec);
    if (ec) throw std::runtime_error("DeleteDirectory: cannot delete " + path + ": " + ec.message());
}

void Util::DeleteFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    // Already gone counts as done. A symbolic link is itself deleted, and its target stays.
    if (!fs::exists(st)) return;
    if (fs::is_directory(st)) throw std::runtime_error("DeleteFile: " + path + " is a directory");
    // remove answers false without an error when the file vanished after the check; that is not a
    // failure.
    if (!fs::remove(path, ec) && ec) throw std::runtime_error("DeleteFile: cannot delete " + path + ": " + ec.message());
}

std::optional<std::string> Util::GetFileText(const std::string& path) {
    std::string text, error;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec) || !engine::ReadFile(path, text, &error)) {
        engine::Log::Warning("GetFileText: cannot read " + path + (error.empty() ? "" : ": " + error));
        return std::nullopt;
    }
    return text;
}

void Util::WriteBytes(const std::string& path, std::string_view bytes) {
    std::string error;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty() && !engine::EnsureDirectory(parent.string(), &error))
        throw std::runtime_error("WriteBytes: " + error);
    if (!engine::WriteFileAtomic(path, bytes, &error)) throw std::runtime_error("WriteBytes: " + error);
}

engine::Texture2D* Util::LoadTexture2D(const std::string& relativePath, bool readOnly) {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    std::string bytes;
    std::string path;
    // The writable directory comes first, so a file there hides the packaged one of the same name.
    // A root whose file is absent or unreadable leaves path empty, and an empty path after the
    // loop means neither root worked.
    for (const std::string* root : {&world->Dirs().writableDir, &world->Dirs().packageDir}) {
        path = *root + "/" + relativePath;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec) && engine::ReadFile(path, bytes)) break;
        path.clear();
    }
    if (path.empty()) return nullptr;
    std::string reason;
    std::unique_ptr<engine::Texture2D> decoded = engine::Texture2D::Decode(relativePath, bytes, reason);
    if (!decoded) {
        engine::Log::Warning("LoadTexture2D: " + path + " does not decode: " + reason);
        return nullptr;
    }
    // Decoded pictures are R, G, B, A; the texture keeps A, R, G, B.
    std::vector<uint8_t> argb(decoded->Pixels().size());
    const std::vector<uint8_t>& rgba = decoded->Pixels();
    // Pixel (10, 20, 30, 255) becomes (255, 10, 20, 30); the bound i + 3 leaves out an incomplete
    // last pixel.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        argb[i] = rgba[i + 3], argb[i + 1] = rgba[i], argb[i + 2] = rgba[i + 1], argb[i + 3] = rgba[i + 2];
    auto texture = std::make_unique<engine::Texture2D>(relativePath, decoded->Width(), decoded->Height(), std::move(argb),
                                                       engine::TextureFormat::ARGB32);
    texture->SetReadable(!readOnly);
    // Keep takes ownership; callers get a borrowed pointer.
    return engine::RenderObjects::Shared().Keep(std::move(texture));
}

engine::Texture2D* Util::RenderTextureToTexture2D(engine::RenderTexture* rt, const engine::Rect& rect) {
    if (!rt) return nullptr;
    // Casts cut toward zero before the test, so 10.9 counts as 10 and -0.5 as 0.
    const int x = static_cast<int>(rect.x), y = static_cast<int>(rect.y);
    const int w = static_cast<int>(rect.width), h = static_cast<int>(rect.height);
    if (w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > rt->Width() || y + h > rt->Height()) {
        engine::Log::Warning("RenderTextureToTexture2D: the rectangle (" + std::to_string(x) + ", " + std::to_string(y) +
                             ", " + std::to_string(w) + ", " + std::to_string(h) + ") is not inside the " +
                             std::to_string(rt->Width()) + "x" + std::to_string(rt->Height()) + " render texture");
        return nullptr;
    }
    auto texture = std::make_unique<engine::Texture2D>("RenderTexture", w, h, engine::TextureFormat::ARGB32);
    // ReadPixels takes its pixels from the active target, so rt is made active for the copy and
    // the former target restored for later drawing.
    engine::RenderTexture* previous = engine::Graphics::Active();
    engine::Graphics::SetActive(rt);
    engine::Graphics::ReadPixels(*texture, x, y, w, h, 0, 0);
    engine::Graphics::SetActive(previous);
    texture->Apply();
    return engine::RenderObjects::Shared().Keep(std::move(texture));
}

namespace {
void SavePng(const char* what, const std::string& path, const engine::Texture* texture) {
    std::string bytes;
    if (!texture || !engine::EncodePng(*texture, bytes))
        throw std::runtime_error(std::string(what) + ": no picture to save to " + path);
    Util::WriteBytes(path, bytes);
}
}  // namespace

void Util::SaveRenderTexture(const std::string& path, engine::RenderTexture* rt) { SavePng("SaveRenderTexture", path, rt); }

void Util::SaveTexture2D(const std::string& path, engine::Texture2D* texture) { SavePng("SaveTexture2D", path, texture); }

engine::Font* Util::GetDefaultFont() { return engine::Font::Builtin(); }

bool Util::IsMobile() {
    engine::Platform p = CurrentPlatform();
    return p == engine::Platform::Android || p == engine::Platform::IOS;
}
bool Util::IsAndroid() { return CurrentPlatform() == engine::Platform::Android; }
bool Util::IsIOS() { return CurrentPlatform() == engine::Platform::IOS; }
bool Util::IsEditor() { return !IsMobile(); }

void Util::Log(const std::string& text) { engine::Log::Info(text); }
void Util::LogWarning(const std::string& text) { engine::Log::Warning(text); }
void Util::LogError(const std::string& text) { engine::Log::Error(text); }

std::optional<std::vector<engine::LuaRef>> Util::CallMethod(const std::string& module, const std::string& func,
                                                            const std::vector<engine::LuaRef>& args) {
    // Instance() would create a host, so this test comes first: asking for a call must not start a
    // runtime.
    if (!LuaManager::IsInited()) return std::nullopt;
    return LuaManager::Instance()->CallFunction(module + "." + func, args);
}

void Util::ClearMemory() {
    // Scripts' dropped values first: what only they held is unused by the time of
    // the unloading, not one call later.
    if (LuaManager::IsInited()) LuaManager::Instance()->LuaGC();
    engine::Resources::UnloadUnusedAssets();
    if (LuaManager::IsInited()) LuaManager::Instance()->LuaGC();
}

void Util::ClearEvents(void* object, const engine::ClassInfo* cls, const std::string& eventName) {
    if (!object || !cls) return;
    if (const engine::FieldInfo* f = cls->FindEvent(eventName)) f->clear(object);
}

void Util::ClearAllEvents(void* object, const engine::ClassInfo* cls) {
    if (!object) return;
    // Walks from the class up to its root base, clearing fields that have a clear function; a null
    // cls skips the loop.
    for (const engine::ClassInfo* c = cls; c; c = c->base)
        for (const engine::FieldInfo& f : c->fields)
            if (f.clear) f.clear(object);
}

void Util::SendEventMap(const std::string& eventName, const engine::LuaRef& table) {
    AnalyticsSDKScript* analytics = PluginManager::Instance()->analyticsPlugin();
    if (table.Type() != LUA_TTABLE) {
        analytics->SendEvent(eventName, std::string());
        return;
    }
    // _map outlives the call, so leftovers of the previous event would be sent along without this.
    _map.clear();
    lua_State* L = table.Push();
    StringPairs(L, _map);
    lua_pop(L, 1);
    analytics->SendEvent(eventName, _map);
}

std::map<std::string, std::string> Util::ConvertTableToDic(const engine::LuaRef& table) {
    std::map<std::string, std::string> dic;
    if (table.Type() != LUA_TTABLE) return dic;
    lua_State* L = table.Push();
    StringPairs(L, dic);
    lua_pop(L, 1);
    return dic;
}

void Util::SendCanShowInterstitialAd(bool allowed) {
    if (!IsAndroid()) return;
    AndroidHelper::Call(AndroidHelper::getObj(), "setCanShowAd", native::kVoid, {engine::NativeValue::Boolean(allowed)});
}

// Throws when MD5 is not available, whereas md5file logs that case and answers an empty string.
std::string Util::md5(const std::string& source) {
    EVP_MD_CTX* ctx = Context();
    EVP_DigestUpdate(ctx, source.data(), source.size());
    return Finish(ctx);
}

std::string Util::md5file(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that cannot be opened throws to the caller, whereas a failure later on is logged and
    // answered with an empty string.
    if (fd < 0) throw std::runtime_error("md5file: cannot open " + file + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    try {
        EVP_MD_CTX* ctx = Context();
        // One buffer per thread, reused, small enough to stay in the cache between the
        // copy out of the file and the hashing.
        constexpr size_t kBuffer = 64 * 1024;
        thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBuffer]);
        for (;;) {
            // Short reads are fine, since the digest takes pieces of any size; 0 is the end of the
            // file and EINTR means try again.
            ssize_t n = ::read(fd, buffer.get(), kBuffer);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(std::string("cannot read ") + file + ": " + std::strerror(errno));
            }
            if (n == 0) break;
            EVP_DigestUpdate(ctx, buffer.get(), static_cast<size_t>(n));
        }
        return Finish(ctx);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("md5file() fail, error:") + e.what());
        return "";
    }
}

}  // namespace lumo
