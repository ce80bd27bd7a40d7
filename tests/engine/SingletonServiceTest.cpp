/*
 * Checks a service component that exists once, is made on first request and sits on its own
 * persistent object. A small demo service counts how often it is created, destroyed and run for a
 * frame. The first two counters are static, so they can be read after the service has gone, and
 * the fixture clears them before each test. A test makes its own World, and the service ends with
 * it. Duplicates and destroyed objects go when world.Step finishes the frame.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/SingletonService.h"
#include "engine/core/World.h"

namespace lumo::engine {
namespace {

class DemoService : public SingletonService<DemoService> {
public:
    // The service's object takes this name in square brackets, which is how Find looks it up
    // below.
    static constexpr const char* kServiceName = "DemoService";
    static inline int created = 0;
    static inline int destroyed = 0;
    int frames = 0;

protected:
    void OnServiceCreated() override { ++created; }
    void OnServiceDestroyed() override { ++destroyed; }
    void OnFrame() override { ++frames; }
};

class SingletonServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetConsole(false);
        DemoService::created = DemoService::destroyed = 0;
    }
};

TEST_F(SingletonServiceTest, InstanceMakesOneNamedPersistentObject) {
    World world;
    EXPECT_FALSE(DemoService::IsInited());
    EXPECT_FALSE(DemoService::IsInited()) << "asking must not create";
    DemoService* a = DemoService::Instance();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(DemoService::IsInited());
    EXPECT_EQ(DemoService::Instance(), a);
    EXPECT_EQ(a->Object()->Name(), "[DemoService]");
    EXPECT_TRUE(a->Object()->Persistent());
    EXPECT_EQ(world.Find("[DemoService]"), a->Object());
    EXPECT_EQ(DemoService::created, 1);
}

TEST_F(SingletonServiceTest, ASecondInstanceDestroysItsOwnObject) {
    World world;
    DemoService* first = DemoService::Instance();
    SceneObject* other = world.CreateObject("Placed in a scene");
    auto* second = other->AddComponent<DemoService>();
    // The handle turns false once the object is gone, whereas the raw pointer would dangle after
    // the Step.
    Handle<SceneObject> otherHandle(other);
    world.Step();
    EXPECT_FALSE(otherHandle) << "the duplicate's object is gone at the end of the frame";
    EXPECT_EQ(DemoService::Instance(), first);
    EXPECT_EQ(first->frames, 1);
    // The duplicate runs neither service hook: created stays at 1 and destroyed at 0, so setup and
    // cleanup code run for the real instance alone.
    EXPECT_EQ(DemoService::created, 1);
    EXPECT_EQ(DemoService::destroyed, 0);
    (void)second;
}

TEST_F(SingletonServiceTest, APlacedInstanceRegistersAndRenamesItself) {
    World world;
    SceneObject* placed = world.CreateObject("Services");
    auto* svc = placed->AddComponent<DemoService>();
    // Instance must answer the component already placed rather than make another, and the object
    // then takes the service name.
    EXPECT_EQ(DemoService::Instance(), svc);
    EXPECT_EQ(placed->Name(), "[DemoService]");
}

TEST_F(SingletonServiceTest, SurvivesSceneLoadsAndEndsWithItsWorld) {
    {
        World world;
        // A scene may be registered with no callback; loading it adds nothing of its own but still
        // clears the ordinary objects.
        world.RegisterScene("Home", nullptr);
        DemoService* svc = DemoService::Instance();
        SceneObject* plain = world.CreateObject("plain");
        Handle<SceneObject> plainHandle(plain);
        ASSERT_TRUE(world.LoadScene("Home"));
        world.Step();
        EXPECT_FALSE(plainHandle);
        EXPECT_EQ(DemoService::Instance(), svc);
    }
    // The world has ended by here, so svc must not be used; only the static members are read.
    EXPECT_FALSE(DemoService::IsInited());
    EXPECT_EQ(DemoService::destroyed, 1);
}

TEST_F(SingletonServiceTest, DestroyingTheInstanceLetsANewOneBeMade) {
    World world;
    DemoService* first = DemoService::Instance();
    world.Destroy(first->Object());
    world.Step();
    EXPECT_FALSE(DemoService::IsInited());
    DemoService* second = DemoService::Instance();
    ASSERT_NE(second, nullptr);
    // The count proves that a new service was made. Comparing pointers would not, since the
    // allocator may reuse the old address.
    EXPECT_EQ(DemoService::created, 2);
}

}  // namespace
}  // namespace lumo::engine
