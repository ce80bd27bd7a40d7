/*
 * Builds scene trees from JSON text and checks the objects, fields and callbacks that result, or
 * the error when a template is refused. A test component with one field per kind of value is
 * declared to the class system, which is how the loader finds it by name and fills it. Its
 * callbacks write to a static list shared by all instances, so the fixture clears that list before
 * each test. Failing templates are followed by a world step before objects are counted, because
 * removal is complete only after a frame.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"
#include "engine/lua/EngineClasses.h"
#include "engine/templates/TemplateLoader.h"

namespace lumo::engine {
namespace {

// A plain struct used as a field, so that lists and a nested object in the JSON are covered too.
struct Refs {
    std::vector<Handle<SceneObject>> objects;
    std::vector<std::string> values;
};

// Its fields cover a number, a string, a vector, a handle, raw pointers to components and a nested
// struct. The initial values show which fields a template left alone.
class Wired : public Component {
public:
    int hits = 0;
    std::string label;
    glm::vec3 offset{0};
    Handle<SceneObject> partner;
    Transform* anchor = nullptr;
    Wired* twin = nullptr;
    Refs refs;
    // Static, because the test reads the order of callbacks across all instances, including those
    // of a tree that failed to load.
    static inline std::vector<std::string> seen;

protected:
    // Fields are in place before the first moment.
    void OnCreated() override {
        // Logging the field values here, and not after loading, is what proves that they were set
        // before the callback ran.
        seen.push_back(Object()->Name() + " created hits=" + std::to_string(hits) +
                       " partner=" + (partner ? partner->Name() : std::string("-")));
    }
    void OnEnabled() override { seen.push_back(Object()->Name() + " enabled"); }
};

// Runs before each test of the fixture, so the same declarations are made repeatedly in one
// process. The names given here are the ones the JSON uses as type and field keys.
void DeclareWired() {
    DeclareEngineClasses();
    Declare<Refs>("TemplateTestRefs", [](ClassDecl<Refs>& d) {
        d.Field<&Refs::objects>("objects").Field<&Refs::values>("values");
    });
    Declare<Wired>("Wired", [](ClassDecl<Wired>& d) {
        d.Base<Component>()
            .Field<&Wired::hits>("hits")
            .Field<&Wired::label>("label")
            .Field<&Wired::offset>("offset")
            .Field<&Wired::partner>("partner")
            .Field<&Wired::anchor>("anchor")
            .Field<&Wired::twin>("twin")
            .Field<&Wired::refs>("refs");
    });
}

class TemplateLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        DeclareWired();
        Wired::seen.clear();
    }
    World world;
};

TEST_F(TemplateLoaderTest, BuildsTheTreeSetsFieldsThenRunsTheMoments) {
    // The root's fields point to "Arm" and "Arm/Hand", which come later in the text, so references
    // can be resolved only once the objects exist. Paths start at the root and the empty path is
    // the root itself. The offset gives no z, which stays 0, and the unknown key does not fail the
    // load.
    const char* text = R"({
      "name": "Root", "position": [1, 2, 3], "scale": [2, 2, 2],
      "components": [{"type": "Wired", "fields": {
          "hits": 3, "label": "root", "offset": {"x": 4, "y": 5}, "partner": {"object": "Arm/Hand"},
          "anchor": {"object": "Arm"}, "twin": {"object": "Arm/Hand"},
          "refs": {"objects": [{"object": ""}, {"object": "Arm"}, null], "values": ["a", "b"]},
          "unknownKey": 1}}],
      "children": [
        {"name": "Arm", "children": [
          {"name": "Hand", "components": [{"type": "Wired", "fields": {"hits": 1}}]}]},
        {"name": "Off", "active": false, "components": [{"type": "Wired"}]}
      ]})";
    std::string error;
    SceneObject* root = TemplateLoader::Instantiate(world, std::string_view(text), nullptr, nullptr, &error);
    ASSERT_NE(root, nullptr) << error;
    auto* w = root->GetComponent<Wired>();
    Transform* hand = root->GetTransform()->Find("Arm/Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(w->hits, 3);
    EXPECT_EQ(w->label, "root");
    EXPECT_EQ(w->offset, glm::vec3(4, 5, 0));
    EXPECT_EQ(w->partner.Get(), hand->Object());
    EXPECT_EQ(w->anchor, root->GetTransform()->Find("Arm"));
    // The JSON names an object, but the field is a pointer to a component, so the loader picks the
    // component of the field's type on that object.
    EXPECT_EQ(w->twin, hand->Object()->GetComponent<Wired>());
    ASSERT_EQ(w->refs.objects.size(), 3u);
    EXPECT_EQ(w->refs.objects[0].Get(), root);
    // A null entry keeps its place as an empty handle, which is why the list still has three
    // elements.
    EXPECT_FALSE(w->refs.objects[2]);
    EXPECT_EQ(w->refs.values, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root->GetTransform()->localPosition, glm::vec3(1, 2, 3));
    EXPECT_TRUE(root->ActiveInHierarchy());
    EXPECT_FALSE(root->GetTransform()->Find("Off")->Object()->ActiveSelf());
    // The root is created and enabled before the object two levels down. The component under "Off"
    // has no entry, because its object is inactive.
    EXPECT_EQ(Wired::seen, (std::vector<std::string>{"Root created hits=3 partner=Hand", "Root enabled",
                                                     "Hand created hits=1 partner=-", "Hand enabled"}));
}

TEST_F(TemplateLoaderTest, BadTemplatesLeaveNothingBehind) {
    struct Case {
        const char* text;
        // Only a part of the message, searched for within the full error text.
        const char* error;
    } cases[] = {
        {R"({"name": "A", "components": [{"type": "NoSuchThing"}]})", "unknown component type 'NoSuchThing'"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"hits": "many"}}]})", "hits: expected a number"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"partner": {"object": "Nope"}}}]})",
         "no object 'Nope'"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Wired", "fields": {"twin": {"object": ""}}}]}]})",
         "has no Wired"},
        {R"({"name": "A", "position": [1, 2]})", "\"position\" must be [x, y, z]"},
        {R"({"name": "A", "children": {}})", "\"children\" must be an array"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"anchor": {"asset": "x"}}}]})", "cannot be resolved"},
        {"[1,", "not valid JSON"},
        // Fields of the wrong kind, out-of-range numbers and a second transform:
        // refused, naming the object and the field.
        {R"({"children": [{"name": 1}]})", "Object/children[0]: \"name\" must be a string"},
        {R"({"name": "A", "active": 1})", "A: \"active\" must be true or false"},
        {R"({"name": "A", "components": [{"type": 7}]})", "unknown component type ''"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"hits": 1e300}}]})",
         "A: Wired: hits: a whole number in range expected"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"hits": 18446744073709551615}}]})",
         "hits: a whole number in range expected"},
        {R"({"name": "A", "components": [{"type": "Wired", "fields": {"offset": [1e300, 0]}}]})",
         "offset: a number out of range"},
        {R"({"name": "A", "position": [1, 2, 1e39]})", "\"position\" holds a number out of range"},
        {R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Transform"}]}]})",
         "A/B: Transform: an object holds only one of these"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(TemplateLoader::Instantiate(world, std::string_view(c.text), nullptr, nullptr, &error), nullptr) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
        // Objects of a half-built tree may remain until the frame ends, so the count is taken
        // after a step. It must be 0 each time, as all cases share one world.
        world.Step();
        EXPECT_EQ(world.ObjectCount(), 0u) << c.text;
    }
    EXPECT_TRUE(Wired::seen.empty()) << "no moment runs for a template that failed";
}

// Safe form: a template nests at most kMaxDepth objects; deeper ones are refused
// before the builder's stack could overflow.
TEST_F(TemplateLoaderTest, NestingIsLimited) {
    // Gives depth wrappers around one innermost empty object, so depth + 1 objects in all:
    // nested(2) is three deep.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
        text += "{}";
        for (int i = 0; i < depth; ++i) text += "]}";
        return text;
    };
    std::string error;
    // With the innermost object this is exactly kMaxDepth deep, the deepest tree accepted. The
    // string is a temporary, but it lives until the call returns, so the view into it stays valid.
    SceneObject* root =
        TemplateLoader::Instantiate(world, std::string_view(nested(TemplateLoader::kMaxDepth - 1)), nullptr, nullptr, &error);
    ASSERT_NE(root, nullptr) << error;
    // The accepted tree has to go first, or the counts of 0 below could not hold.
    world.Destroy(root);
    world.Step();
    // The first depth is one object too many and checks the exact limit; the second is far beyond
    // it.
    for (int depth : {TemplateLoader::kMaxDepth, 3000}) {
        EXPECT_EQ(TemplateLoader::Instantiate(world, std::string_view(nested(depth)), nullptr, nullptr, &error), nullptr);
        EXPECT_NE(error.find("nested deeper than 100 objects"), std::string::npos) << error;
        world.Step();
        EXPECT_EQ(world.ObjectCount(), 0u);
    }
}

TEST_F(TemplateLoaderTest, AssetsComeFromTheResolverAndTheTreeGoesUnderItsParent) {
    SceneObject* holder = world.CreateObject("Holder");
    SceneObject* asset = world.CreateObject("StandIn");
    // Returns the object for the one known reference; for others it fills in the error and returns
    // null. It captures locals by reference, so it must not be called after this test ends.
    AssetResolver assets = [&](const std::string& ref, const ClassInfo*, std::string& error) -> EngineObject* {
        if (ref == "pack/partner") return asset;
        error = "no asset " + ref;
        return nullptr;
    };
    std::string error;
    SceneObject* root = TemplateLoader::Instantiate(
        world, std::string_view(R"({"name": "T", "components": [{"type": "Wired", "fields": {"partner": {"asset": "pack/partner"}}}]})"),
        holder->GetTransform(), assets, &error);
    ASSERT_NE(root, nullptr) << error;
    EXPECT_EQ(root->GetTransform()->Parent(), holder->GetTransform());
    // The handle refers to the very object the resolver returned, not to a copy of it.
    EXPECT_EQ(root->GetComponent<Wired>()->partner.Get(), asset);
}

}  // namespace
}  // namespace lumo::engine
