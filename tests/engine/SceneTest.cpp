// Scenes, lookups by name and path, and which world is current.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace lumo::engine {
namespace {

TEST(Scenes, BuildIndexAdditiveLoadAndListener) {
    World w;
    std::vector<std::string> loads;
    // The returned build index follows the order of registration: Menu is 0 and Level is 1. The
    // callback fills the scene with objects.
    EXPECT_EQ(w.RegisterScene("Menu", [](World& world, Scene&) { world.CreateObject("menuRoot"); }), 0);
    EXPECT_EQ(w.RegisterScene("Level", [](World& world, Scene&) { world.CreateObject("levelRoot"); }), 1);
    w.AddSceneLoadedListener([&](Scene& s, LoadSceneMode mode) {
        loads.push_back(s.name + "/" + std::to_string(s.buildIndex) + (mode == LoadSceneMode::Single ? "/single" : "/additive"));
    });

    // Two loads asked for before one Step both take effect, in the order asked.
    ASSERT_TRUE(w.LoadScene(1));
    ASSERT_TRUE(w.LoadScene("Menu", LoadSceneMode::Additive));
    w.Step();
    EXPECT_EQ(loads, (std::vector<std::string>{"Level/1/single", "Menu/0/additive"}));
    EXPECT_EQ(w.ActiveScene()->name, "Level");  // an additive load leaves the active scene
    ASSERT_NE(w.Find("levelRoot"), nullptr);
    ASSERT_NE(w.Find("menuRoot"), nullptr);
    // An object belongs to the scene whose callback made it, even while another scene is the
    // active one.
    EXPECT_EQ(w.Find("menuRoot")->GetScene()->name, "Menu");
    EXPECT_EQ(w.LoadedScenes().size(), 2u);

    // With no mode given the load is single: Level and its objects go, and one scene is left
    // rather than a second Menu beside the first.
    ASSERT_TRUE(w.LoadScene("Menu"));
    w.Step();
    EXPECT_EQ(w.Find("levelRoot"), nullptr);
    ASSERT_EQ(w.LoadedScenes().size(), 1u);
    EXPECT_EQ(w.LoadedScenes()[0]->buildIndex, 0);

    LogCapture log;
    EXPECT_FALSE(w.LoadScene("Nowhere"));
    // Only indexes 0 and 1 are registered. A bad name or index is refused at the call with an
    // error naming it, with no Step needed.
    EXPECT_FALSE(w.LoadScene(7));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Nowhere"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "7"));
}

TEST(Scenes, FindByNameAndPathSeesActiveObjectsOnly) {
    World w;
    SceneObject* ui = w.CreateObject("UI");
    SceneObject* panel = w.CreateObject("Panel", ui->GetTransform());
    SceneObject* button = w.CreateObject("Button", panel->GetTransform());
    SceneObject* other = w.CreateObject("Button");

    EXPECT_EQ(w.Find("Button"), button);  // first made wins
    EXPECT_EQ(w.Find("UI/Panel/Button"), button);
    EXPECT_EQ(w.Find("/UI/Panel/Button"), button);
    EXPECT_EQ(w.Find("Panel/Button"), nullptr);  // a path starts at a root
    EXPECT_EQ(w.Find("UI/Nope"), nullptr);

    // Turning the panel off hides its child as well, so Find skips the first Button and answers
    // the second. FindAny ignores the active state and still answers the first.
    panel->SetActive(false);
    EXPECT_EQ(w.Find("Button"), other);
    EXPECT_EQ(w.Find("UI/Panel/Button"), nullptr);
    EXPECT_EQ(w.Find("Panel"), nullptr);
    EXPECT_EQ(w.FindAny("Button"), button);
    EXPECT_EQ(w.FindAny("Panel"), panel);

    w.Destroy(other);  // pending objects are no longer found, even before the frame ends
    // One Button is waiting to be destroyed and the other sits under an inactive panel, so Find
    // has nothing left to answer.
    EXPECT_EQ(w.Find("Button"), nullptr);
    EXPECT_EQ(w.FindAny("Button"), button);
}

TEST(Scenes, CurrentWorldIsTheNewestStillAlive) {
    auto world = std::make_unique<World>();
    EXPECT_EQ(World::Current(), world.get());
    // The old world's destructor runs after the new world has become current, so it must not clear
    // a current world that is not itself.
    world = std::make_unique<World>();  // the new one is made before the old one goes
    EXPECT_EQ(World::Current(), world.get());
    {
        World inner;
        EXPECT_EQ(World::Current(), &inner);
    }
    // When the inner world goes, the older one still alive becomes current again.
    EXPECT_EQ(World::Current(), world.get());
    world.reset();
    EXPECT_EQ(World::Current(), nullptr);
}

}  // namespace
}  // namespace lumo::engine
