// The dependency manifest: every dependency, direct and indirect, in a stable order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundles/BundleManifest.h"

namespace lumo::engine::test {
namespace {

using Names = std::vector<std::string>;

// Checks how a manifest turns direct dependencies into a full load list and how it survives
// encoding. GetAllDependencies is compared with a graph holding a chain, a diamond, a loop and a
// self reference, then with a very deep chain. Encode and Decode are checked as a pair, and
// malformed text must give null with a reason.
TEST(BundleManifest, AllDependenciesDepthFirstEachOnce) {
    const BundleManifest manifest("m", {
        {"chain", {"a"}},
        {"a", {"b"}},
        {"b", {"c"}},
        {"diamond", {"left", "right"}},
        {"left", {"base"}},
        {"right", {"base", "extra"}},
        {"loop1", {"loop2"}},
        {"loop2", {"loop3"}},
        {"loop3", {"loop1", "tail"}},
        {"self", {"self", "x"}},
        {"leaf", {}},
    });
    struct Case {
        const char* bundle;
        Names all;
    };
    // A dependency comes before the bundle that needs it, and the bundle asked about is left out
    // even when a loop leads back to it. For loop1 the walk goes loop2, loop3, skips loop1, takes
    // tail, then unwinds: tail, loop3, loop2.
    const Case cases[] = {
        {"chain", {"c", "b", "a"}},
        {"diamond", {"base", "left", "extra", "right"}},
        {"loop1", {"tail", "loop3", "loop2"}},
        {"loop3", {"loop2", "loop1", "tail"}},
        {"self", {"x"}},
        {"leaf", {}},
        {"unlisted", {}},
        {"c", {}},  // named only as a dependency
    };
    for (const Case& c : cases) EXPECT_EQ(manifest.GetAllDependencies(c.bundle), c.all) << c.bundle;
    EXPECT_EQ(manifest.GetDirectDependencies("right"), (Names{"base", "extra"}));
    // Counts the listed entries; c, base, extra, tail and x appear just as dependencies.
    EXPECT_EQ(manifest.GetAllAssetBundles().size(), 11u);
}

TEST(BundleManifest, LongChainsDoNotRecurse) {
    BundleManifest::DirectDependencies direct;
    // A recursive walk would need 100000 nested calls here and could exhaust the stack.
    for (int i = 0; i < 100000; ++i) direct["n" + std::to_string(i)] = {"n" + std::to_string(i + 1)};
    const BundleManifest manifest("m", std::move(direct));
    const Names all = manifest.GetAllDependencies("n0");
    ASSERT_EQ(all.size(), 100000u);
    EXPECT_EQ(all.front(), "n100000");
    EXPECT_EQ(all.back(), "n1");
}

TEST(BundleManifest, PayloadRoundTripsAndBadOnesFail) {
    const BundleManifest::DirectDependencies direct{{"game.zorb3d", {"comm.zorb3d", "art.zorb3d"}}, {"art.zorb3d", {}}};
    std::string reason;
    auto decoded = BundleManifest::Decode("AssetBundleManifest", BundleManifest::Encode(direct), reason);
    ASSERT_NE(decoded, nullptr) << reason;
    EXPECT_EQ(decoded->GetDirectDependencies("game.zorb3d"), (Names{"comm.zorb3d", "art.zorb3d"}));
    // The names come back sorted, and comm.zorb3d is absent because it has no entry of its own.
    EXPECT_EQ(decoded->GetAllAssetBundles(), (Names{"art.zorb3d", "game.zorb3d"}));

    for (const char* bad : {"", "[]", R"({"bundles": []})", R"({"bundles": {"a": "b"}})", R"({"bundles": {"a": [1]}})",
                            R"({"other": {}})"}) {
        std::string why;
        EXPECT_EQ(BundleManifest::Decode("m", bad, why), nullptr) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

}  // namespace
}  // namespace lumo::engine::test
