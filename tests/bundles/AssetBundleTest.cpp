// Loading assets from a bundle: each kind decoded from its payload, cached, typed,
// what unloading with or without the loaded objects leaves behind, and which
// assets unloading the unused ones releases.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundles/AssetBundle.h"
#include "engine/bundles/AudioClip.h"
#include "engine/bundles/BundleWriter.h"
#include "engine/bundles/Material.h"
#include "engine/bundles/ObjectTemplate.h"
#include "engine/bundles/Sprite.h"
#include "engine/bundles/TextAsset.h"
#include "engine/bundles/Texture2D.h"
#include "engine/audio/AudioSource.h"
#include "engine/bundles/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderObjects.h"
#include "engine/render/Renderer.h"
#include "tests/bundles/BundleTestSupport.h"
#include "tests/support/Media.h"

namespace lumo::engine::test {
namespace {

// 3 x 2 pixels, each with its own colour.
const std::vector<uint8_t> kPixels = {
    255, 0, 0, 255,  0, 255, 0, 255,  0, 0, 255, 255,
    10, 20, 30, 40,  50, 60, 70, 80,  90, 100, 110, 120,
};

// Shared set-up for the tests below. Make writes a bundle in memory and loads it, so each test
// adds only the payloads it is about and can rely on "pic.png" and "note" being there too. The
// pointer it returns is not the caller's to delete: a test either calls Unload or leaves the
// bundle registered in the shared AssetStore.
class AssetBundleTest : public BundleTest {
protected:
    // A bundle of `assets` plus a 3 x 2 texture "pic.png" and a text "note".
    AssetBundle* Make(std::vector<std::tuple<std::string, AssetType, std::string>> assets = {}) {
        BundleWriter w("test.zorb3d");
        w.Add("pic.png", AssetType::Texture, MakePng(3, 2, kPixels));
        w.Add("note", AssetType::Text, "just text");
        // The result of Add is ignored. The writer refuses a repeated name, so a caller that
        // passes its own "pic.png" or "note" gets the built-in one, not its own.
        for (auto& [name, type, payload] : assets) w.Add(name, type, payload);
        std::string reason;
        AssetBundle* bundle = AssetBundle::LoadFromMemory(w.Write(), &reason);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function returning void. A failed load therefore still hands nullptr to the test.
        EXPECT_NE(bundle, nullptr) << reason;
        return bundle;
    }
};

// The names come back in byte order, not in the order of adding: 'M' (0x4D) sorts before 'n' and
// 'p', so the asset added last is listed first. Lookup is by exact case, so "Note" does not find
// "note".
TEST_F(AssetBundleTest, AnswersItsNameAndTable) {
    AssetBundle* bundle = Make({{"Main.lua.bytes", AssetType::Bytes, "return 1"}});
    EXPECT_EQ(bundle->Name(), "test.zorb3d");
    EXPECT_EQ(bundle->AssetNames(), (std::vector<std::string>{"Main.lua.bytes", "note", "pic.png"}));
    EXPECT_TRUE(bundle->Contains("note"));
    EXPECT_FALSE(bundle->Contains("Note"));
    EXPECT_EQ(bundle->TypeOf("pic.png"), AssetType::Texture);
    EXPECT_EQ(bundle->TypeOf("none"), std::nullopt);
}

// Text and Bytes assets are both read through TextAsset, and Type() tells which of the two the
// entry was.
TEST_F(AssetBundleTest, TextAndBytesKeepThePayloadExactly) {
    // The explicit length 7 matters: the literal starts with a NUL, so without it the string would
    // be empty. The bytes are 00, 01, ff, a space and "lua", which would show any cut at a NUL or
    // any text conversion.
    const std::string binary("\0\x01\xff lua", 7);
    AssetBundle* bundle = Make({{"Main.lua.bytes", AssetType::Bytes, binary}});
    TextAsset* script = bundle->LoadAsset<TextAsset>("Main.lua.bytes");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Bytes(), binary);
    EXPECT_EQ(script->Type(), AssetType::Bytes);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("note")->Text(), "just text");
}

// The typed and the untyped load share one cached object, so all three calls must give the same
// pointer.
TEST_F(AssetBundleTest, LoadsAreCachedAndTyped) {
    AssetBundle* bundle = Make();
    Asset* first = bundle->LoadAsset("pic.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bundle->LoadAsset("pic.png"), first);
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("pic.png"), first);

    std::string reason;
    // Asking for the wrong type fails even though the asset is already cached, and the reason
    // names the type the asset really has. An unknown name fails with a reason that repeats the
    // name.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("pic.png", &reason), nullptr);
    EXPECT_NE(reason.find("texture"), std::string::npos) << reason;
    EXPECT_EQ(bundle->LoadAsset("missing", &reason), nullptr);
    EXPECT_NE(reason.find("missing"), std::string::npos) << reason;
}

// Image files store the top row first, while the texture keeps the bottom row first. One row of
// the PNG is 3 pixels of 4 bytes, so the expected pixels are bytes 12 to 23 of kPixels followed by
// bytes 0 to 11.
TEST_F(AssetBundleTest, TexturesDecodeToRgba8BottomRowFirst) {
    AssetBundle* bundle = Make({{"photo.jpg", AssetType::Texture, MakeJpeg(16, 8, 200, 40, 90)}});
    Texture2D* png = bundle->LoadAsset<Texture2D>("pic.png");
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->Width(), 3);
    EXPECT_EQ(png->Height(), 2);
    EXPECT_EQ(png->Format(), TextureFormat::RGBA32);
    // The file's top row is the texture's row 1.
    std::vector<uint8_t> bottomUp(kPixels.begin() + 12, kPixels.end());
    bottomUp.insert(bottomUp.end(), kPixels.begin(), kPixels.begin() + 12);
    EXPECT_EQ(png->Pixels(), bottomUp);
    // The red pixel is the first one in kPixels, at the top left of the picture, so it is found at
    // x 0 in row 1, the upper of the two rows.
    EXPECT_EQ(png->GetPixel(0, 1), (Color{1, 0, 0, 1}));

    Texture2D* jpeg = bundle->LoadAsset<Texture2D>("photo.jpg");
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(jpeg->Width(), 16);
    ASSERT_EQ(jpeg->Height(), 8);
    // JPEG has no alpha channel, so the decoder must fill in 255 as every fourth byte.
    const uint8_t want[4] = {200, 40, 90, 255};
    for (size_t i = 0; i < jpeg->Pixels().size(); ++i)
        ASSERT_NEAR(jpeg->Pixels()[i], want[i % 4], 4) << "byte " << i;  // lossy, within a few steps
}

// Each payload is wrong for the type it is stored under, yet the bundle itself loads: payloads are
// decoded when an asset is asked for, so one bad asset does not spoil its neighbours.
TEST_F(AssetBundleTest, UndecodablePayloadsFailWithALogLine) {
    std::string png = MakePng(3, 2, kPixels);
    std::string cutPng = png.substr(0, png.size() / 2);
    std::string tga(18, '\0');
    tga[2] = 2;  // an uncompressed TGA header: stb would read it, we do not take it
    const std::tuple<const char*, AssetType, std::string> cases[] = {
        {"half.png", AssetType::Texture, cutPng},
        {"noise.png", AssetType::Texture, "not a picture at all"},
        {"pic.tga", AssetType::Texture, tga},
        {"empty.png", AssetType::Texture, ""},
        {"noise.wav", AssetType::AudioClip, "RIFF----AVI "},
        {"bad.mat", AssetType::Material, "{\"shader\": 3}"},
        {"prop.mat", AssetType::Material, R"({"shader":"s","properties":{"_X":"plain string"}})"},
        {"list.json", AssetType::ObjectTemplate, "[1, 2]"},
        {"broken.json", AssetType::ObjectTemplate, "{\"a\":"},
    };
    std::vector<std::tuple<std::string, AssetType, std::string>> assets;
    for (auto& [name, type, payload] : cases) assets.emplace_back(name, type, payload);
    AssetBundle* bundle = Make(assets);
    for (auto& [name, type, payload] : cases) {
        // The capture and the reason are new for each case, so a line logged or a reason set by an
        // earlier case cannot satisfy the checks of this one.
        LogCapture log;
        std::string reason;
        EXPECT_EQ(bundle->LoadAsset(name, &reason), nullptr) << name;
        EXPECT_FALSE(reason.empty()) << name;
        EXPECT_TRUE(log.Contains(LogLevel::Warning, name)) << name;
    }
}

// A sprite names its texture, and loading the sprite loads that texture through the same cache, so
// a later load of "pic.png" gives the very object the sprite points to.
TEST_F(AssetBundleTest, SpriteTakesARectOfATextureInTheSameBundle) {
    AssetBundle* bundle = Make({
        {"part.sprite", AssetType::Sprite, R"({"texture":"pic.png","rect":[1,0,2,2],"pivot":[0,1],"pixelsPerUnit":50})"},
        {"whole.sprite", AssetType::Sprite, R"({"texture":"pic.png"})"},
    });
    Sprite* part = bundle->LoadAsset<Sprite>("part.sprite");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->Texture(), bundle->LoadAsset<Texture2D>("pic.png"));
    // The rect is x, y, width, height in pixels. It starts at x 1 and is 2 wide, so it ends at 3,
    // exactly the texture's right edge, which is still allowed.
    EXPECT_EQ(part->Rect(), (SpriteRect{1, 0, 2, 2}));
    EXPECT_EQ(part->Pivot(), glm::vec2(0, 1));
    EXPECT_EQ(part->PixelsPerUnit(), 50.0f);

    Sprite* whole = bundle->LoadAsset<Sprite>("whole.sprite");
    ASSERT_NE(whole, nullptr);
    // With only a texture given, the rect covers the whole picture, the pivot is its centre and
    // there are 100 pixels to a unit.
    EXPECT_EQ(whole->Rect(), (SpriteRect{0, 0, 3, 2}));
    EXPECT_EQ(whole->Pivot(), glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(whole->PixelsPerUnit(), 100.0f);
}

// Each case breaks one rule for the sprite's JSON. The rects are measured against the 3 x 2
// picture: [2,0,2,1] would end at x 4, and [0,1,1,2] at y 3. The value 1e300 is a valid JSON
// number that fits no integer type, so the range has to be checked before it is converted.
TEST_F(AssetBundleTest, BadSpritesFail) {
    const std::tuple<const char*, const char*> cases[] = {
        {"no texture", R"({"rect":[0,0,1,1]})"},
        {"unknown texture", R"({"texture":"gone.png"})"},
        {"texture names a text", R"({"texture":"note"})"},
        {"rect past the right edge", R"({"texture":"pic.png","rect":[2,0,2,1]})"},
        {"rect past the bottom", R"({"texture":"pic.png","rect":[0,1,1,2]})"},
        {"negative origin", R"({"texture":"pic.png","rect":[-1,0,1,1]})"},
        {"empty rect", R"({"texture":"pic.png","rect":[0,0,0,1]})"},
        {"huge rect", R"({"texture":"pic.png","rect":[0,0,1e300,1]})"},
        {"fractional rect", R"({"texture":"pic.png","rect":[0.5,0,1,1]})"},
        {"short pivot", R"({"texture":"pic.png","pivot":[0.5]})"},
        {"zero pixels per unit", R"({"texture":"pic.png","pixelsPerUnit":0})"},
        {"not JSON", "sprite"},
    };
    std::vector<std::tuple<std::string, AssetType, std::string>> assets;
    for (auto& [name, payload] : cases) assets.emplace_back(name, AssetType::Sprite, payload);
    AssetBundle* bundle = Make(assets);
    // The case descriptions double as asset names, so they must differ from one another, or the
    // writer would drop the repeated one.
    for (auto& [name, payload] : cases) {
        std::string reason;
        EXPECT_EQ(bundle->LoadAsset(name, &reason), nullptr) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
}

TEST_F(AssetBundleTest, AudioClipsKeepTheEncodedFile) {
    const std::string wav = MakeWav();
    const std::string ogg = ::lumo::test::MakeOggSine(0.25);
    AssetBundle* bundle = Make({{"a.wav", AssetType::AudioClip, wav}, {"b.ogg", AssetType::AudioClip, ogg}});
    AudioClip* a = bundle->LoadAsset<AudioClip>("a.wav");
    AudioClip* b = bundle->LoadAsset<AudioClip>("b.ogg");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Format(), "wav");
    EXPECT_EQ(a->Bytes(), wav);
    EXPECT_EQ(b->Format(), "ogg");
    EXPECT_EQ(b->Bytes(), ogg);
    EXPECT_DOUBLE_EQ(a->Length(), 16.0 / 8000);
    EXPECT_NEAR(b->Length(), 0.25, 1e-6);
    // A signature alone is no clip: bytes that do not decode fail the load.
    AssetBundle* bad = Make({{"c.ogg", AssetType::AudioClip, std::string("OggS\0\x02", 6) + std::string(40, '\0')}});
    std::string reason;
    EXPECT_EQ(bad->LoadAsset("c.ogg", &reason), nullptr);
    EXPECT_FALSE(reason.empty());
}

// The form of each JSON value picks the kind of property: a plain number is a float, and an
// object's single key says color, vector or texture.
TEST_F(AssetBundleTest, MaterialsReadShaderAndProperties) {
    AssetBundle* bundle = Make({{"paint.mat", AssetType::Material, R"({
        "shader": "Paint/Brush",
        "properties": {
            "_BlendSrc": 5,
            "_Color": {"color": [1, 0.5, 0]},
            "_Tint": {"color": [0, 0, 1, 0.25]},
            "_Offset": {"vector": [1, 2]},
            "_MainTex": {"texture": "pic.png"}
        }})"}});
    Material* m = bundle->LoadAsset<Material>("paint.mat");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ShaderName(), "Paint/Brush");
    EXPECT_EQ(m->GetFloat("_BlendSrc"), 5.0f);
    // A color of three numbers gets alpha 1, while a vector of two is filled up with zeros, so [1,
    // 2] reads as (1, 2, 0, 0).
    EXPECT_EQ(m->GetColor("_Color"), (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(m->GetColor("_Tint"), (Color{0, 0, 1, 0.25f}));
    EXPECT_EQ(m->GetVector("_Offset"), glm::vec4(1, 2, 0, 0));
    EXPECT_EQ(m->TextureName("_MainTex"), "pic.png");
    EXPECT_EQ(m->GetTexture("_MainTex"), bundle->LoadAsset<Texture2D>("pic.png"));
    EXPECT_FALSE(m->HasProperty("_Missing"));
    // A missing property yields the fallback passed in and is not an error. Setting one that the
    // file never had adds it.
    EXPECT_EQ(m->GetFloat("_Missing", 7.0f), 7.0f);
    m->SetFloat("_BlendDst", 10);
    EXPECT_EQ(m->GetFloat("_BlendDst"), 10.0f);
}

TEST_F(AssetBundleTest, ObjectTemplatesKeepTheirJson) {
    const std::string json = R"({"name": "Root", "components": []})";
    AssetBundle* bundle = Make({{"root.json", AssetType::ObjectTemplate, json}});
    ObjectTemplate* t = bundle->LoadAsset<ObjectTemplate>("root.json");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Json(), json);
}

// Unload(false) destroys the bundle but passes its loaded assets to the AssetStore, which owns
// them from then on. The handles show both sides: the bundle's goes empty, the assets' stay valid.
TEST_F(AssetBundleTest, UnloadKeepingObjectsMovesThemToTheStore) {
    AssetBundle* bundle = Make({{"s.sprite", AssetType::Sprite, R"({"texture":"pic.png"})"}});
    Handle<AssetBundle> bundleHandle(bundle);
    Handle<Sprite> sprite(bundle->LoadAsset<Sprite>("s.sprite"));
    Handle<TextAsset> note(bundle->LoadAsset<TextAsset>("note"));
    ASSERT_TRUE(sprite && note);

    bundle->Unload(false);
    EXPECT_FALSE(bundleHandle);
    ASSERT_TRUE(sprite && note);
    EXPECT_EQ(note->Text(), "just text");
    ASSERT_NE(sprite->Texture(), nullptr);  // loaded with the sprite, kept with it
    EXPECT_EQ(sprite->Texture()->Width(), 3);
    EXPECT_EQ(AssetStore::Shared().BundleCount(), 0u);
    // Three are kept though only two were asked for: the sprite, the note, and the texture that
    // came in with the sprite.
    EXPECT_EQ(AssetStore::Shared().KeptAssetCount(), 3u);

    EXPECT_TRUE(AssetStore::Shared().DestroyAsset(note.Get()));
    EXPECT_FALSE(note);
    // The handle is already empty here, so the second call has nothing to destroy and must report
    // false.
    EXPECT_FALSE(AssetStore::Shared().DestroyAsset(note.Get()));
}

// Unload(true) takes the loaded assets down with the bundle even while handles refer to them. A
// Handle follows an object without keeping it alive, so these turn empty, and nothing is left in
// the store.
TEST_F(AssetBundleTest, UnloadWithObjectsDestroysThem) {
    AssetBundle* bundle = Make({{"s.sprite", AssetType::Sprite, R"({"texture":"pic.png"})"}});
    Handle<AssetBundle> bundleHandle(bundle);
    Handle<Sprite> sprite(bundle->LoadAsset<Sprite>("s.sprite"));
    Handle<Texture2D> texture(bundle->LoadAsset<Texture2D>("pic.png"));
    ASSERT_TRUE(sprite && texture);

    bundle->Unload(true);
    EXPECT_FALSE(bundleHandle);
    EXPECT_FALSE(sprite);
    EXPECT_FALSE(texture);
    EXPECT_EQ(AssetStore::Shared().KeptAssetCount(), 0u);
}

// Bundles are not merged by name or content: each load makes its own object with its own asset
// cache. The store lists them in load order, and unloading the first with its assets leaves the
// second able to load.
TEST_F(AssetBundleTest, BundlesOfTheSameBytesAreSeparate) {
    BundleWriter w("twice");
    w.Add("note", AssetType::Text, "same");
    AssetBundle* a = AssetBundle::LoadFromMemory(w.Write());
    AssetBundle* b = AssetBundle::LoadFromMemory(w.Write());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->LoadAsset("note"), b->LoadAsset("note"));
    EXPECT_EQ(AssetStore::Shared().Bundles(), (std::vector<AssetBundle*>{a, b}));
    a->Unload(true);
    EXPECT_EQ(b->LoadAsset<TextAsset>("note")->Text(), "same");
}

// Whether an object is alive, asked without holding it: a Handle would count as a use.
class Watch {
public:
    // Only a weak reference to the object's token is taken, so watching neither keeps anything
    // alive nor registers as a holder.
    explicit Watch(const EngineObject* o) : m_token(o->Token()) {}
    bool Alive() const {
        // The object is alive only if the token still exists and still points to it; either one
        // may be gone first. The locked copy keeps the token itself in place while it is read.
        auto t = m_token.lock();
        return t && t->object;
    }

private:
    std::weak_ptr<LiveToken> m_token;
};

// Three sweeps, with holders removed between them. Each expected count covers exactly the objects
// that lost their last holder since the sweep before, so creating or holding one more object here
// changes the numbers.
TEST_F(AssetBundleTest, UnloadingUnusedAssetsReleasesOnlyWhatNothingHolds) {
    // RenderObjects is shared by the whole process. Anything an earlier test left there without a
    // holder would be added to the counts below.
    RenderObjects::Shared().DestroyAll();
    World world;
    // Kept after their bundle went: a sprite with its texture, a clip, a note.
    AssetBundle* gone = Make({{"s.sprite", AssetType::Sprite, R"({"texture":"pic.png"})"},
                              {"clip.wav", AssetType::AudioClip, MakeWav()}});
    Sprite* sprite = gone->LoadAsset<Sprite>("s.sprite");
    AudioClip* clip = gone->LoadAsset<AudioClip>("clip.wav");
    // The untyped note is loaded without being held, so after the unload nothing refers to it and
    // it should go in the first sweep.
    Watch keptNote(gone->LoadAsset("note")), keptSprite(sprite), keptTexture(sprite->Texture()), keptClip(clip);
    gone->Unload(false);
    // Still loaded: its assets stay with it, held or not.
    AssetBundle* loaded = Make();
    Watch bundleNote(loaded->LoadAsset("note"));
    // Made at run time: a held mesh, a dropped one, and a material whose only holder
    // is a renderer, holding the last handle to a kept texture.
    Mesh* mesh = RenderObjects::Shared().Keep(std::make_unique<Mesh>());
    Watch heldMesh(mesh), droppedMesh(RenderObjects::Shared().Keep(std::make_unique<Mesh>()));
    Texture2D* paint = loaded->LoadAsset<Texture2D>("pic.png");
    auto* material = RenderObjects::Shared().Keep(std::make_unique<Material>("m", "Unlit/Texture"));
    auto painted = std::make_unique<Texture2D>("painted", 2, 2);
    Watch paintedTexture(painted.get());
    // The raw pointer has to be taken before the move below, which leaves `painted` null. The
    // texture itself stays at the same address when the store takes it over.
    material->SetMainTexture(painted.get());
    AssetStore::Shared().Keep(std::move(painted));
    material->SetTexture("_MaskTex", paint);  // a bundle's: stays however this goes
    Watch renderedMaterial(material);

    SceneObject* shown = world.CreateObject("shown");
    shown->AddComponent<SpriteRenderer>()->sprite = sprite;
    shown->AddComponent<AudioSource>()->SetClip(clip);
    shown->AddComponent<MeshFilter>()->mesh = mesh;
    SceneObject* painter = world.CreateObject("painter");
    painter->AddComponent<MeshRenderer>()->material = material;
    world.Step();

    // The two are the note kept from the first bundle and the dropped mesh. The second bundle's
    // note is just as unheld but belongs to a loaded bundle, so it is not counted.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 2u);
    EXPECT_FALSE(keptNote.Alive());
    EXPECT_FALSE(droppedMesh.Alive());
    for (const Watch* w : {&keptSprite, &keptTexture, &keptClip, &bundleNote, &heldMesh, &renderedMaterial, &paintedTexture})
        EXPECT_TRUE(w->Alive());

    // The renderer goes: its material, then the texture only the material held.
    world.Destroy(painter);
    world.Step();
    // The material and the painted texture go in one call, so a sweep must follow the chain: the
    // texture becomes unused only because its material does. The material's other texture belongs
    // to the loaded bundle and is not counted.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 2u);
    EXPECT_FALSE(renderedMaterial.Alive());
    EXPECT_FALSE(paintedTexture.Alive());
    EXPECT_TRUE(paint == loaded->LoadAsset<Texture2D>("pic.png"));

    // A sprite dropped by its renderer takes its texture along; the clip's source remains.
    shown->GetComponent<SpriteRenderer>()->sprite = nullptr;
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 2u);
    EXPECT_FALSE(keptSprite.Alive());
    EXPECT_FALSE(keptTexture.Alive());
    EXPECT_TRUE(keptClip.Alive());
    EXPECT_TRUE(heldMesh.Alive());
    // With nothing let go since the last sweep there is nothing to release, which also shows that
    // the earlier sweeps left no remainder behind.
    EXPECT_EQ(Resources::UnloadUnusedAssets(), 0u);
    RenderObjects::Shared().DestroyAll();
}

}  // namespace
}  // namespace lumo::engine::test
