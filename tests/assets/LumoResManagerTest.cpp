// The resource manager, the sheet loader, the streaming loaders and DynamicAsset
// on real files in a temporary package, writable and cache directory, with frames
// stepped on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/DynamicAsset.h"
#include "assets/LumoResManager.h"
#include "engine/bundles/AssetStore.h"
#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "tests/support/Media.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using Res = LumoResManager;
using T = Res::AssetType;
using P = Res::AssetPath;

// Colours are packed red, green, blue, alpha from the high byte down, so 0xFF0000FF is opaque red.
// FirstPixel packs in the same order, which lets the tests compare the two directly.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF;

// Reversing the bytes is the whole scrambling: the same call turns a scrambled body back, so tests
// use it both to write ".txt" variants and to compute the text expected from them.
std::string Reversed(std::string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

// Reads only the first four bytes, which is enough because MakePng is called with a single colour
// for the whole picture. The texture must not be null and must hold at least one pixel.
uint32_t FirstPixel(const engine::Texture2D* t) {
    const auto& p = t->Pixels();
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Each test gets its own temporary folder and world, while the manager is reached through its
// static Instance() and is not owned here. Tests write files under "package/" or "data/", build
// records with Rec and drive them with Load, or call the manager directly and step the world
// themselves.
class ResManagerTest : public ::testing::Test {
protected:
    // The directories are set before the manager is fetched, so each load in a test resolves
    // inside this test's folder: "data" is the writable place, "package" the shipped one.
    ResManagerTest() {
        engine::Directories dirs;
        dirs.writableDir = dir / "data";
        dirs.cacheDir = dir / "cache";
        dirs.SetPackage(dir / "package");
        EXPECT_TRUE(world.SetDirectories(dirs));
        manager = Res::Instance();
    }
    // Resources and the asset store are reached through statics and so outlive a test; they are
    // emptied here to keep one test's objects out of the next. The body runs before the members
    // are destroyed, so the world still exists at this point.
    ~ResManagerTest() override {
        engine::Resources::UnloadAll();
        engine::AssetStore::Shared().DestroyAll();
    }

    // Each call makes a new record, even for the same url. Tests rely on that when they compare
    // pointers to see which request's record a callback delivered.
    static Res::AssetPtr Rec(std::string url, T type, P path = P::StreamingAssets, bool cached = false) {
        return std::make_shared<Res::Asset>(std::move(url), type, path, cached);
    }
    // The result has three states: ok stays empty if no callback came in time, otherwise it tells
    // success from failure. frame holds -1 until a callback runs, and Load then turns it into the
    // number of frames waited.
    struct Outcome {
        std::optional<bool> ok;
        Res::AssetPtr record;
        long long frame = -1;
    };
    // Starts the load and steps frames until a callback runs (or 60 frames pass).
    Outcome Load(const Res::AssetPtr& a) {
        // The outcome is shared with both callbacks, because a load that outlasts the 60 frames
        // could still call back after this method has returned, when a plain local would be gone.
        auto out = std::make_shared<Outcome>();
        long long start = world.GetTime().frameCount;
        manager->LoadAsset(
            a,
            [out, this](Res::AssetPtr r) { *out = {true, r, world.GetTime().frameCount}; },
            [out, this](Res::AssetPtr r) { *out = {false, r, world.GetTime().frameCount}; });
        world.RunUntil([&] { return out->ok.has_value(); }, 60);
        // Callbacks store the absolute frame number, so the start is subtracted here: a start at
        // frame 4 and a callback at frame 5 gives 1. After a timeout the -1 is left alone.
        if (out->frame >= 0) out->frame -= start;
        return *out;
    }

    // Declared before the world, so it is destroyed after it: the folder object outlives
    // everything in the world that may still refer to its files.
    test::TempDir dir;
    engine::World world;
    Res* manager = nullptr;
};

// Eight placements times three types give 24 loads. Each possible source file has its own content,
// so the loaded colour or text shows which file answered.
TEST_F(ResManagerTest, FilesArePickedByPlaceAndScrambledVariantsAreTurnedBackForPicturesOnly) {
    enum Place { Writable, Package, PackageTxtOnly, PackageBoth };
    struct Case {
        Place place;
        bool encrypted;
        const char* from;  // which file answers: "data", "package", "txt"
    };
    // With a single file present the flag changes nothing. Only PackageBoth makes it decide: false
    // takes the plain file, true takes the ".txt" one.
    const Case cases[] = {
        {Writable, false, "data"},       {Writable, true, "data"},      {Package, false, "package"},
        {Package, true, "package"},      {PackageTxtOnly, false, "txt"}, {PackageTxtOnly, true, "txt"},
        {PackageBoth, false, "package"}, {PackageBoth, true, "txt"},
    };
    const std::map<std::string, uint32_t> colour{{"data", kRed}, {"package", kGreen}, {"txt", kBlue}};
    int n = 0;
    for (const Case& c : cases) {
        for (T type : {T::Sprite, T::Texture2D, T::Text}) {
            // c is a reference into cases, so subtracting the array's start from its address gives
            // the index of the case for the failure message.
            SCOPED_TRACE(testing::Message() << "case " << &c - cases << " type " << int(type));
            const bool picture = type != T::Text;
            // The counter makes every url new (dir/f0.png, dir/f1.png, dir/f2.json and so on).
            // With a repeated url the manager could answer from an earlier record instead of
            // reading the files of this case.
            const std::string url = "dir/f" + std::to_string(n++) + (picture ? ".png" : ".json");
            // The picture is 2 by 3 rather than square, so a width and height swapped on the way
            // to the sprite's rectangle would show.
            auto body = [&](const std::string& from) {
                return picture ? test::MakePng(2, 3, colour.at(from)) : std::string("text from ") + from;
            };
            if (c.place == Writable) dir.Write("data/" + url, body("data"));
            if (c.place == Package || c.place == PackageBoth) dir.Write("package/" + url, body("package"));
            // The scrambled variant keeps the full name and adds ".txt", as in dir/f0.png.txt, and
            // its bytes are stored in reverse.
            if (c.place == PackageTxtOnly || c.place == PackageBoth) dir.Write("package/" + url + ".txt", Reversed(body("txt")));
            manager->priorityLoadEncrypted = c.encrypted;

            Outcome o = Load(Rec(url, type));
            ASSERT_EQ(o.ok, std::optional<bool>(true));
            EXPECT_EQ(o.frame, 1) << "a direct read costs one frame";
            if (!picture) {
                // Texts are used as read: the scrambled variant stays reversed.
                std::string want = std::string("text from ") + c.from;
                // c.from is wrapped in a string so that characters are compared, not pointers. For
                // the "txt" source the expected text is "txt morf txet".
                EXPECT_EQ(o.record->text, std::string(c.from) == "txt" ? Reversed(want) : want);
                continue;
            }
            engine::Texture2D* tex = o.record->texture.Get();
            ASSERT_NE(tex, nullptr);
            EXPECT_EQ(FirstPixel(tex), colour.at(c.from));
            // Dropping the four characters of "dir/" leaves the file name, so a texture is named
            // f0.png and not by its whole url. Audio clips differ: they keep the full url.
            EXPECT_EQ(tex->Name(), url.substr(4));
            EXPECT_FALSE(tex->IsReadable());
            EXPECT_EQ(tex->WrapMode(), engine::TextureWrapMode::Clamp);
            if (type == T::Sprite) {
                engine::Sprite* s = o.record->_sprite.Get();
                ASSERT_NE(s, nullptr);
                EXPECT_EQ(s->Rect(), (engine::SpriteRect{0, 0, 2, 3}));
                EXPECT_EQ(s->Extrude(), 1u);
                EXPECT_EQ(s->Texture(), tex);
            }
        }
    }
}

// Two separate records with the same url and place are requested in the same frame. The manager
// must run one load and hand its record to both callers.
TEST_F(ResManagerTest, ASecondRequestWhileLoadingWaitsForTheFirstRecord) {
    dir.Write("package/a.txt", "hello");
    auto first = Rec("a.txt", T::Text), second = Rec("a.txt", T::Text);
    Res::AssetPtr got1, got2;
    manager->LoadAsset(first, [&](Res::AssetPtr r) { got1 = r; }, nullptr);
    manager->LoadAsset(second, [&](Res::AssetPtr r) { got2 = r; }, nullptr);
    // Checked before any frame is stepped, while the load is still running: the second request
    // must not have added an entry of its own.
    EXPECT_EQ(manager->LoadingAssets().size(), 1u);
    world.RunUntil([&] { return got1 && got2; }, 20);
    EXPECT_EQ(got1, first);
    EXPECT_EQ(got2, first) << "the waiting request gets the loaded record";
    // The waiting request's own record is never filled, so a caller has to use the record passed
    // to its callback and not the one it handed in.
    EXPECT_TRUE(second->text.empty());
    // The count of running loads must return to zero once both are answered; a waiting request
    // must not leave it raised.
    EXPECT_EQ(manager->CurrentCount(), 0);
}

// Covers the memory of failed loads: first that it answers in place of the disk, then that each of
// four calls clears it.
TEST_F(ResManagerTest, FailuresAreRememberedUntilForgotten) {
    LogCapture log;
    Outcome o = Load(Rec("missing.png", T::Sprite));
    EXPECT_EQ(o.ok, std::optional<bool>(false));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ResManager>>>>> Load error :StreamingAssets->missing.png"));
    dir.Write("package/missing.png", test::MakePng(1, 1));
    // Now at once, without a frame, even though the file exists.
    std::optional<bool> again;
    // No frame is stepped between this call and the check, so the failure callback has to run
    // inside LoadAsset itself.
    manager->LoadAsset(Rec("missing.png", T::Sprite), [&](auto) { again = true; }, [&](auto) { again = false; });
    EXPECT_EQ(again, std::optional<bool>(false));

    // One way to make the manager forget a failure, run between a failed load and a retry of the
    // same url.
    struct Way {
        const char* name;
        std::function<void()> forget;
    };
    const Way ways[] = {
        {"RemoveFailedAsset", [&] { manager->RemoveFailedAsset("missing.png", P::StreamingAssets); }},
        {"ClearFailedAssets", [&] { manager->ClearFailedAssets(); }},
        {"RemoveAssetDontDispose", [&] { manager->RemoveAssetDontDispose("missing.png", P::StreamingAssets); }},
        {"DisposeAll", [&] { manager->DisposeAll(false); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        // Each round must begin with a failure. The round before ended with the picture loaded and
        // its file on disk, so both the record and the file are removed; otherwise the load below
        // would succeed.
        manager->DisposeAll(true);
        std::filesystem::remove(dir / "package/missing.png");
        EXPECT_EQ(Load(Rec("missing.png", T::Sprite)).ok, std::optional<bool>(false));
        dir.Write("package/missing.png", test::MakePng(1, 1));
        w.forget();
        EXPECT_EQ(Load(Rec("missing.png", T::Sprite)).ok, std::optional<bool>(true));
        // A successful load must also leave nothing behind in the table of failures.
        EXPECT_TRUE(manager->LoadFailedKV().empty());
    }
}

// The broken picture starts with a genuine PNG signature and the noise file has RIFF and WAVE at
// their proper offsets, so a check of the first bytes alone would accept both. The decoders
// themselves have to refuse them.
TEST_F(ResManagerTest, BadBytesAndNonSheetSpritesFailInsteadOfLoadingAPlaceholder) {
    dir.Write("package/broken.png", "\x89PNG\r\n\x1a\n not really");
    dir.Write("package/atlas.json", "{}");
    EXPECT_EQ(Load(Rec("broken.png", T::Sprite)).ok, std::optional<bool>(false));
    // A record of type Sprites needs a sheet description; a json file is refused for that type
    // even though it exists and can be read.
    EXPECT_EQ(Load(Rec("atlas.json", T::Sprites)).ok, std::optional<bool>(false));
    dir.Write("package/noise.wav", "RIFF....WAVEjunk");
    EXPECT_EQ(Load(Rec("noise.wav", T::AudioClip)).ok, std::optional<bool>(false));
}

TEST_F(ResManagerTest, AudioClipsComeThroughAWebRequestNamedAfterTheUrl) {
    // 800 mono samples at 8000 Hz last 0.1 seconds, which is the length expected below.
    dir.Write("package/sfx/ding.wav", test::MakeWav16(std::vector<int16_t>(800, 1000), 1, 8000));
    LogCapture log;
    Outcome o = Load(Rec("sfx/ding.wav", T::AudioClip));
    ASSERT_EQ(o.ok, std::optional<bool>(true));
    ASSERT_TRUE(o.record->audioClip);
    EXPECT_EQ(o.record->audioClip->Name(), "sfx/ding.wav");
    EXPECT_DOUBLE_EQ(o.record->audioClip->Length(), 0.1);
    EXPECT_TRUE(log.Contains("ResManager>>>>> Load Success :"));
}

// b.txt is never written, so the group holds one failing load between two good ones. The failure
// must still count as a step, or progress would stop at 2/3 and the final callback would not come.
TEST_F(ResManagerTest, LoadGroupFillsSlotsInCompletionOrderAndReportsEachStep) {
    dir.Write("package/a.txt", "a");
    dir.Write("package/c.txt", "c");
    std::vector<float> progress;
    int loadedCalls = 0;
    std::vector<Res::AssetPtr> final;
    auto a = Rec("a.txt", T::Text), b = Rec("b.txt", T::Text), c = Rec("c.txt", T::Text);
    manager->LoadGroup({a, b, c},
                       [&](std::vector<Res::AssetPtr> all) {
                           ++loadedCalls;
                           final = all;
                       },
                       [&](std::vector<Res::AssetPtr>, float p) { progress.push_back(p); });
    // A fixed number of frames runs, rather than stopping at the first final callback, so that a
    // second one would also be counted.
    world.RunFrames(30);
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_NEAR(progress[0], 1.0f / 3, 1e-6);
    EXPECT_NEAR(progress[1], 2.0f / 3, 1e-6);
    EXPECT_FLOAT_EQ(progress[2], 1.0f);
    EXPECT_EQ(loadedCalls, 1);
    // The list handed over has three entries although b failed, so receivers cannot take its size
    // as the number of successes.
    ASSERT_EQ(final.size(), 3u);
    EXPECT_EQ(final[0], a);

    // An empty group is done at once.
    bool emptyDone = false;
    // The flag is read with no frame stepped, so an empty group must call back before LoadGroup
    // returns.
    manager->LoadGroup({}, [&](auto) { emptyDone = true; }, nullptr);
    EXPECT_TRUE(emptyDone);
}

// keep.txt is requested with the cached flag and drop.txt without it; that flag alone decides
// which of the two survives DisposeAll(false).
TEST_F(ResManagerTest, DisposeAllMidLoadEndsLoadsSilentlyAndKeepsCachedRecords) {
    dir.Write("package/keep.txt", "k");
    dir.Write("package/drop.txt", "d");
    dir.Write("package/slow.txt", "s");
    ASSERT_EQ(Load(Rec("keep.txt", T::Text, P::StreamingAssets, true)).ok, std::optional<bool>(true));
    ASSERT_EQ(Load(Rec("drop.txt", T::Text)).ok, std::optional<bool>(true));
    bool called = false;
    manager->LoadAsset(Rec("slow.txt", T::Text), [&](auto) { called = true; }, [&](auto) { called = true; });
    // The second request for the same file only waits for the first, so this covers both the load
    // itself and its waiter: neither may call back after the disposal.
    manager->LoadAsset(Rec("slow.txt", T::Text), [&](auto) { called = true; }, [&](auto) { called = true; });
    manager->DisposeAll(false);
    // Ten frames give whatever was already under way the time to finish, which is when a late
    // callback or a wrong count would show.
    world.RunFrames(10);
    EXPECT_FALSE(called);
    EXPECT_EQ(manager->CurrentCount(), 0);
    EXPECT_TRUE(manager->LoadingAssets().empty());
    EXPECT_TRUE(manager->GetAsset("keep.txt", P::StreamingAssets));
    EXPECT_FALSE(manager->GetAsset("drop.txt", P::StreamingAssets));
    // And the gate is open again.
    EXPECT_EQ(Load(Rec("slow.txt", T::Text)).ok, std::optional<bool>(true));
}

// Handles are copied out of the record before disposal. They do not keep their objects alive and
// read false once these are destroyed, so they can tell destruction from mere removal from the
// table.
TEST_F(ResManagerTest, DisposingDestroysTheRecordsObjects) {
    dir.Write("package/p.png", test::MakePng(4, 4));
    Outcome o = Load(Rec("p.png", T::Sprite));
    engine::Handle<engine::Texture2D> tex = o.record->texture;
    engine::Handle<engine::Sprite> spr = o.record->_sprite;
    // Only the texture is passed, yet the sprite and the record must go too: the manager has to
    // find the record that owns the texture and dispose all of it.
    manager->DisposeAsset(tex.Get());
    EXPECT_FALSE(tex);
    EXPECT_FALSE(spr);
    EXPECT_FALSE(manager->GetAsset("p.png", P::StreamingAssets));
}

// The second record asks for a different textureReadonly than the loaded one has. The request
// still succeeds with what is loaded, and the mismatch is reported only in the log.
TEST_F(ResManagerTest, ReadonlyMismatchIsAnErrorEvenWithDebugOff) {
    dir.Write("package/p.png", test::MakePng(1, 1));
    manager->debug = false;
    ASSERT_EQ(Load(Rec("p.png", T::Sprite)).ok, std::optional<bool>(true));
    // Capturing starts after the first load, so the checks below see only what the second request
    // logs.
    LogCapture log;
    auto other = Rec("p.png", T::Sprite);
    other->textureReadonly = false;
    EXPECT_EQ(Load(other).ok, std::optional<bool>(true));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "已加载:p.png,但textureReadonly不一致!"));
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
}

// Built-in urls carry no extension: "texts/hello" is read from resources/texts/hello.txt in the
// package.
TEST_F(ResManagerTest, BuiltInTextIsReadAfreshAfterItIsDisposed) {
    dir.Write("package/resources/texts/hello.txt", "one");
    Outcome o = Load(Rec("texts/hello", T::Text, P::Resources));
    ASSERT_EQ(o.ok, std::optional<bool>(true));
    EXPECT_EQ(o.record->text, "one");
    // Disposing must drop the text at every level that holds it. If any copy stayed behind, the
    // load after the rewrite would answer "one" again.
    manager->DisposeAsset(o.record);
    dir.Write("package/resources/texts/hello.txt", "two");
    EXPECT_EQ(Load(Rec("texts/hello", T::Text, P::Resources)).record->text, "two");
    EXPECT_EQ(Load(Rec("texts/none", T::Text, P::Resources)).ok, std::optional<bool>(false));
}

// ---- sheets

TEST_F(ResManagerTest, SheetDescriptionsBuildNamedFramesOrFailCleanly) {
    // One sheet description with its expected result. frames lists the full set of sprites by
    // final name and is left empty for descriptions that must be refused.
    struct Case {
        const char* name;
        std::string xml;
        bool ok;
        std::map<std::string, engine::SpriteRect> frames;
    };
    const std::string head = "<?xml version=\"1.0\"?>";
    // Sheets measure y from the top, sprites from the bottom, so with a picture 100 high the
    // result is 100 - y - height: 100 - 0 - 20 = 80 and 100 - 10 - 3 = 87. A slash in a name
    // becomes an underscore. A frame must fit the picture: x 60 plus width 10 passes the width of
    // 64 and is refused. Entities declared in the document stay as literal text, while the
    // predefined &amp; becomes an ampersand.
    const Case cases[] = {
        {"flip and slash", head + R"(<TextureAtlas><sprite name="ui/btn_ok" x="0" y="0" width="10" height="20"/></TextureAtlas>)",
         true, {{"ui_btn_ok", {0, 80, 10, 20}}}},
        {"later name wins", R"(<TextureAtlas><a name="f" x="0" y="0" width="1" height="1"/><b name="f" x="5" y="10" width="2" height="3"/></TextureAtlas>)",
         true, {{"f", {5, 87, 2, 3}}}},
        {"comments and text pass", R"(<TextureAtlas><!-- c --> text <s name="a" x="1" y="1" width="1" height="1"/></TextureAtlas>)",
         true, {{"a", {1, 98, 1, 1}}}},
        {"wrong root", R"(<Atlas><s name="a" x="0" y="0" width="1" height="1"/></Atlas>)", false, {}},
        {"missing number", R"(<TextureAtlas><s name="a" x="0" y="0" width="1"/></TextureAtlas>)", false, {}},
        {"not a number", R"(<TextureAtlas><s name="a" x="0" y="zero" width="1" height="1"/></TextureAtlas>)", false, {}},
        {"outside the picture", R"(<TextureAtlas><s name="a" x="60" y="0" width="10" height="10"/></TextureAtlas>)", false, {}},
        {"not XML", "<TextureAtlas", false, {}},
        {"external entity is not read",
         "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><TextureAtlas><s name=\"&x;\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></TextureAtlas>",
         true, {{"&x;", {0, 99, 1, 1}}}},
        {"nested entities do not expand",
         "<!DOCTYPE a [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><TextureAtlas><s name=\"&b;\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></TextureAtlas>",
         true, {{"&b;", {0, 99, 1, 1}}}},
        {"predefined entities expand", R"(<TextureAtlas><s name="a&amp;b" x="0" y="0" width="1" height="1"/></TextureAtlas>)",
         true, {{"a&b", {0, 99, 1, 1}}}},
    };
    // Only the size matters here, so the pixels are zeros: 64 * 100 * 4 bytes. The unique_ptr
    // keeps the texture alive through all cases, while each record only gets a handle to it.
    auto tex = std::make_unique<engine::Texture2D>("sheet", 64, 100, std::vector<uint8_t>(64 * 100 * 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rec = Rec("sheet.xml", T::Sprites);
        // The texture has to be in place before the parse, since its size is needed to flip y and
        // to check the bounds of a frame.
        rec->texture = engine::Handle<engine::Texture2D>(tex.get());
        EXPECT_EQ(manager->ReadSpritesByXML(c.xml, rec), c.ok);
        if (!c.ok) continue;
        // Comparing sizes first catches unexpected extra frames. The count check in the loop then
        // comes before the [] lookups, which would otherwise insert an empty entry for a missing
        // name.
        ASSERT_EQ(rec->sprites.size(), c.frames.size());
        for (auto& [name, rect] : c.frames) {
            ASSERT_TRUE(rec->sprites.count(name)) << name;
            EXPECT_EQ(rec->sprites[name]->Rect(), rect);
            EXPECT_EQ(rec->sprites[name]->Name(), name);
        }
    }
}

// icons.xml and icons.png differ only in extension, and the sheet takes its picture from there.
// The picture is 4 high, so a frame at y 0 with height 2 lands at 4 - 0 - 2 = 2.
TEST_F(ResManagerTest, ASheetUsesThePictureOfTheSameLocation) {
    dir.Write("package/ui/icons.xml", R"(<TextureAtlas><s name="star" x="1" y="0" width="2" height="2"/></TextureAtlas>)");
    dir.Write("package/ui/icons.png", test::MakePng(4, 4, kGreen));
    auto rec = Rec("ui/icons.xml", T::Sprites);
    auto second = Rec("ui/icons.xml", T::Sprites);
    Res::AssetPtr got2;
    // Despite its name, this record is requested first and becomes the one that loads; rec, passed
    // to Load afterwards, is the one that waits. Both callbacks therefore receive this record.
    manager->LoadAsset(second, [&](auto r) { got2 = r; }, nullptr);
    Outcome o = Load(rec);
    ASSERT_EQ(o.ok, std::optional<bool>(true));
    // Load stops as soon as rec is answered; a few more frames let the other callback and the
    // count of running loads settle.
    world.RunFrames(3);
    EXPECT_EQ(got2, second) << "the first request loads; the second waits for it";
    ASSERT_TRUE(o.record->sprites.count("star"));
    EXPECT_EQ(o.record->sprites["star"]->Rect(), (engine::SpriteRect{1, 2, 2, 2}));
    EXPECT_EQ(FirstPixel(o.record->texture.Get()), kGreen);
    EXPECT_EQ(manager->CurrentCount(), 0);
}

// ---- streaming textures

TEST_F(ResManagerTest, StreamingTexturesTryBothNamesAndPreferTheWritableCopy) {
    dir.Write("package/pic/a.png", test::MakePng(2, 2, kGreen));
    dir.Write("package/pic/b.png", test::MakePng(2, 2, kGreen));
    dir.Write("data/pic/b.png", test::MakePng(2, 2, kRed));
    // No ".txt" variant exists for these pictures, so preferring scrambled files forces a fallback
    // from that name to the plain one.
    manager->priorityLoadEncrypted = true;
    struct Case {
        const char* url;
        uint32_t colour;
    };
    // a.png exists only in the package and must come out green; b.png exists in both places and
    // must come out red, the colour of the writable copy.
    for (const Case& c : {Case{"pic/a.png", kGreen}, Case{"pic/b.png", kRed}}) {
        SCOPED_TRACE(c.url);
        engine::Texture2D* got = nullptr;
        std::string failed;
        manager->LoadTexture2DFromStreamingAsset(c.url, [&](engine::Texture2D* t) { got = t; }, false, true,
                                                 [&](std::string u) { failed = u; }, true);
        // Waiting ends on either callback, so a failure is noticed at once and its path appears in
        // the assertion message below.
        world.RunUntil([&] { return got || !failed.empty(); }, 30);
        ASSERT_NE(got, nullptr) << failed;
        EXPECT_EQ(FirstPixel(got), c.colour);
        EXPECT_TRUE(manager->LoadedKV().empty()) << "the caller owns what it gets";
    }
    LogCapture log;
    std::string failed;
    // The sprite loader gets its picture through the texture loader, which is why the warning
    // checked below names the texture method. The failure callback receives the full streaming
    // path, not the url passed in.
    manager->LoadSpriteFromStreamingAsset("pic/none.png", nullptr, glm::vec2(0.5f), false,
                                          [&](std::string u) { failed = u; }, true, engine::SpriteMeshType::FullRect);
    world.RunUntil([&] { return !failed.empty(); }, 30);
    EXPECT_EQ(failed, PathUtil::streamingAssetPath() + "pic/none.png");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ResManager>>>>> LoadTexture2DFromStreamingAsset Fail:"));
}

// ---- DynamicAsset

class DynamicAssetTest : public ResManagerTest {
protected:
    // The Image is added before the DynamicAsset, which draws through the Image on its own object.
    // Callers expect the transparent sprite to be set as soon as this returns.
    DynamicAsset* Make(engine::Image** image = nullptr) {
        engine::SceneObject* o = world.CreateObject("pic");
        engine::Image* img = o->AddComponent<engine::Image>();
        if (image) *image = img;
        return o->AddComponent<DynamicAsset>();
    }
};

TEST_F(DynamicAssetTest, ShowsThePictureAndIgnoresALoadWhoseUrlWasReplaced) {
    dir.Write("package/a.png", test::MakePng(2, 2, kRed));
    engine::Image* img = nullptr;
    DynamicAsset* d = Make(&img);
    EXPECT_EQ(img->sprite.Get(), DynamicAsset::transparentSprite());
    int inited = 0;
    d->onInited.Add([&] { ++inited; });
    world.Step();
    d->SetUrl("a.png");
    d->SetUrl("a.png");  // the same text twice loads once
    // Two calls with the same url in one frame must leave a single load.
    EXPECT_EQ(manager->LoadingAssets().size(), 1u);
    world.RunFrames(5);
    ASSERT_TRUE(d->asset());
    EXPECT_EQ(img->sprite.Get(), d->asset()->_sprite.Get());
    EXPECT_EQ(inited, 1);

    // Cleared while the next load runs: the finished load does not replace the transparent sprite.
    dir.Write("package/b.png", test::MakePng(2, 2, kBlue));
    // The load of b.png is started and its url cleared in the same frame, so when that load ends
    // its url is no longer the current one. Neither the sprite nor the onInited count may change
    // then.
    d->SetUrl("b.png");
    d->SetUrl("");
    EXPECT_EQ(img->sprite.Get(), DynamicAsset::transparentSprite());
    world.RunFrames(5);
    EXPECT_EQ(img->sprite.Get(), DynamicAsset::transparentSprite());
    EXPECT_EQ(inited, 1);
}

TEST_F(DynamicAssetTest, InitLoadsOneRecordPerUrlAndEveryComponentShowsIt) {
    dir.Write("package/s.xml", R"(<TextureAtlas><s name="one" x="0" y="0" width="1" height="1"/></TextureAtlas>)");
    dir.Write("package/s.png", test::MakePng(2, 2));
    DynamicAsset* a = Make();
    DynamicAsset* b = Make();
    DynamicAsset* c = Make();
    // The fields are assigned directly instead of through SetUrl, which leaves it to Init to start
    // the loading.
    a->_url = b->_url = "s.xml";
    a->_frameName = b->_frameName = "one";
    c->_url = "s.xml";  // a sheet without a frame name shows nothing new
    bool done = false;
    std::vector<float> progress;
    // Three components share one url, so there is one load and one progress report, 1/1 = 1.0.
    // Progress counts distinct urls, not components.
    DynamicAsset::Init({a, b, c}, [&] { done = true; }, [&](float p) { progress.push_back(p); });
    EXPECT_EQ(manager->LoadingAssets().size(), 1u);
    world.RunUntil([&] { return done; }, 30);
    ASSERT_TRUE(done);
    EXPECT_EQ(progress, std::vector<float>{1.0f});
    engine::Sprite* one = a->asset()->sprites.at("one").Get();
    EXPECT_EQ(a->Object()->GetComponent<engine::Image>()->sprite.Get(), one);
    EXPECT_EQ(b->Object()->GetComponent<engine::Image>()->sprite.Get(), one);
    EXPECT_EQ(c->Object()->GetComponent<engine::Image>()->sprite.Get(), DynamicAsset::transparentSprite());
    // Both components hold the very same record, not two records with equal content.
    EXPECT_EQ(a->asset(), b->asset());

    // No url at all still ends.
    bool emptyDone = false;
    // The flag is read without stepping a frame, so with nothing to load the callback must run
    // inside Init.
    DynamicAsset::Init({Make()}, [&] { emptyDone = true; }, nullptr);
    EXPECT_TRUE(emptyDone);
}

// With searchPath "pic/" the url "pic/a.png" is stored as "a.png". No file is needed, because only
// the stored url is checked.
TEST_F(DynamicAssetTest, TheSearchPathPrefixIsStripped) {
    manager->searchPath = "pic/";
    DynamicAsset* d = Make();
    d->autoLoad = true;
    d->SetUrl("pic/a.png");
    EXPECT_EQ(d->url(), "a.png");
    // The type follows from the extension, and that needs a name in front of it: "x.xml" is a
    // sheet, while a bare ".xml" counts as a single sprite.
    EXPECT_EQ(DynamicAsset::CreateAsset("x.xml", true)->type, T::Sprites);
    EXPECT_EQ(DynamicAsset::CreateAsset(".xml", true)->type, T::Sprite);
}

}  // namespace
}  // namespace lumo
