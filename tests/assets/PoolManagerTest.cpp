// The object pool on real scene objects: copies, keys, activity and parents.
#include <gtest/gtest.h>

#include <functional>

#include "assets/PoolManager.h"
#include "assets/DynamicAsset.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/lua/ClassDecl.h"

namespace lumo {
namespace {

// A plain struct rather than a fixture, so that the table test can build a fresh scene for each
// case while PoolManagerTest inherits the same setup. The template lies outside the pool's object
// and carries a position, a component value and a child, which copies must reproduce.
struct PoolScene {
    PoolScene() {
        DeclareLumoResManagerApi();  // declared classes are what copies carry
        pool = world.CreateObject("pool")->AddComponent<PoolManager>();
        tpl = world.CreateObject("Coin");
        tpl->GetTransform()->localPosition = glm::vec3(1, 2, 3);
        tpl->AddComponent<DynamicAsset>()->nameId = "_Tint";
        world.CreateObject("shine", tpl->GetTransform());
    }
    engine::World world;
    PoolManager* pool = nullptr;
    engine::SceneObject* tpl = nullptr;
};

class PoolManagerTest : public ::testing::Test, public PoolScene {};

// It has its own suite name because gtest does not allow TEST and TEST_F to share one.
TEST(PoolManagerCases, CopiesAreMadeTakenAndGivenBackByKey) {
    // coins and other are the free copies expected under the keys "Coin" and "Gem" after run.
    struct Case {
        const char* name;
        std::function<void(PoolScene&)> run;
        size_t coins, other;
    };
    auto T = [](PoolScene& t) { return t.tpl->GetTransform(); };
    // Get on an empty pool makes 5 copies and hands out one, leaving 4. Init does not top up: with
    // 2 free, a request for 3 adds a full 3 and gives 5, but with 3 free it adds none. Giving back
    // twice yields 4 + 1 = 5, not 6. After both free copies are destroyed, Get finds none alive,
    // makes 5 again and leaves 4.
    const Case cases[] = {
        {"Get on an empty pool makes 5 and keeps 4", [&](auto& t) { t.pool->Get(T(t)); }, 4, 0},
        {"Init 3 on 2 adds 3", [&](auto& t) { t.pool->Init(T(t), 2); t.pool->Init(T(t), 3); }, 5, 0},
        {"Init 3 on 3 adds none", [&](auto& t) { t.pool->Init(T(t), 3); t.pool->Init(T(t), 3); }, 3, 0},
        {"given back under another name", [&](auto& t) {
             engine::Transform* c = t.pool->Get(T(t));
             t.pool->BackToPool("Gem", c);
             EXPECT_EQ(c->Object()->Name(), "Gem");
         }, 4, 1},
        {"given back twice keeps one entry", [&](auto& t) {
             engine::Transform* c = t.pool->Get(T(t));
             t.pool->BackToPool("Coin", c);
             t.pool->BackToPool("Coin", c);
         }, 5, 0},
        {"a null template answers null", [&](auto& t) { EXPECT_EQ(t.pool->Get(nullptr), nullptr); }, 0, 0},
        {"destroyed free copies are skipped", [&](auto& t) {
             t.pool->Init(T(t), 2);
             for (engine::Transform* ch : t.pool->GetTransform()->Children()) t.world.Destroy(ch->Object());
             t.world.Step();
             EXPECT_NE(t.pool->Get(T(t)), nullptr);
         }, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world and pool for each case, so counts start from zero and no copies carry over.
        PoolScene fresh;
        c.run(fresh);
        EXPECT_EQ(fresh.pool->FreeCount("Coin"), c.coins);
        EXPECT_EQ(fresh.pool->FreeCount("Gem"), c.other);
    }
}

TEST_F(PoolManagerTest, ACopyIsLikeItsTemplateActiveAndUnderThePool) {
    engine::Transform* c = pool->Get(tpl->GetTransform());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Object()->ActiveSelf());
    EXPECT_EQ(c->Parent(), pool->GetTransform());
    EXPECT_EQ(c->Object()->Name(), "Coin");
    EXPECT_EQ(c->localPosition, glm::vec3(1, 2, 3));
    ASSERT_EQ(c->ChildCount(), 1);
    EXPECT_EQ(c->GetChild(0)->Object()->Name(), "shine");
    auto* d = c->Object()->GetComponent<DynamicAsset>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->nameId, "_Tint");
    // The pool's children include the copy handed out, which is skipped; the rest are free and
    // must be inactive.
    for (engine::Transform* free : pool->GetTransform()->Children())
        if (free != c) EXPECT_FALSE(free->Object()->ActiveSelf());
    // Typed form: keyed by the component type.
    DynamicAsset* typed = pool->Get(tpl->GetComponent<DynamicAsset>());
    ASSERT_NE(typed, nullptr);
    // The key is the type's name, not "Coin", so this Get starts from an empty list of its own: 5
    // made, 1 taken, 4 left.
    EXPECT_EQ(pool->FreeCount(typeid(DynamicAsset).name()), 4u);
}

TEST_F(PoolManagerTest, InstanceReadsNullOnceThePoolIsDestroyed) {
    EXPECT_EQ(PoolManager::Instance(), pool);
    world.Destroy(pool->Object());
    // The check comes after a step because destruction is carried out by the world's frame, not
    // necessarily inside Destroy.
    world.Step();
    EXPECT_EQ(PoolManager::Instance(), nullptr);
}

}  // namespace
}  // namespace lumo
