// The localization tables: how a table text is read, which table is chosen and
// when it is loaded again.
#include "engine/bundles/TextAsset.h"
#include "tests/services/PhoneFixture.h"

namespace lumo::test {
namespace {

// Feeds table texts to the manager through TextResources and checks the parsed key and text pairs,
// the choice of table and the moments it is read again. The loaded table sits in _localization and
// the name of its language in _currentLang; a request for the language already named there is
// skipped. Tests that need a fresh load therefore clear these fields or switch language first.
class PluginManagerLocalization : public PhoneFixture {
protected:
    PluginManagerLocalization() : PhoneFixture(engine::Platform::Desktop) {}
    // Returns a copy, because the switch to Chinese at the end loads another table into
    // _localization.
    std::map<std::string, std::string> TableOf(const std::string& text) {
        TextResources::Set("pluginmanager_en", text);
        Pm().SetLanguage("English");
        auto table = Pm()._localization;
        Pm().SetLanguage("Chinese");  // so the next English load is not skipped
        return table;
    }
};

TEST_F(PluginManagerLocalization, TableLinesAreReadAsTheFormatSays) {
    using Table = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string text;
        Table table;
    };
    // A line is cut at its equals signs and the first two pieces count, so "k=one=two" gives k and
    // one. The length check comes before that: "=" alone is one character and is skipped, while
    // "=v" is kept under an empty key.
    const Case cases[] = {
        {"plain pairs", "a=1\nb=2", Table{{"a", "1"}, {"b", "2"}}},
        {"a second = drops the rest", "k=one=two", Table{{"k", "one"}}},
        {"one-character lines are skipped", "x\n=\nk=v", Table{{"k", "v"}}},
        {"a line without = is skipped", "nothing here\nk=v", Table{{"k", "v"}}},
        {"a carriage return stays in the text", "k=v\r\nj=w", Table{{"k", "v\r"}, {"j", "w"}}},
        {"a later key replaces an earlier one", "k=old\nk=new", Table{{"k", "new"}}},
        {"empty text and key", "k=\n=v", Table{{"k", ""}, {"", "v"}}},
        {"empty lines", "\n\nk=v\n\n", Table{{"k", "v"}}},
        {"texts keep spaces and UTF-8", " k = 网络 ", Table{{" k ", " 网络 "}}},
    };
    for (const Case& c : cases) EXPECT_EQ(TableOf(c.text), c.table) << c.name;
}

// supportLocalization is left at its default here, so the device language is not consulted.
TEST_F(PluginManagerLocalization, WithoutLocalizationEnglishIsUsedEvenOnAChineseDevice) {
    world.GetDevice().language = "ChineseSimplified";
    TextResources::Set("pluginmanager_en", "Ads_loading_problem=EN");
    TextResources::Set("pluginmanager_zh", "Ads_loading_problem=ZH");
    EXPECT_EQ(Pm().GetLocalization(PluginManager::AdLoadProblem), "EN");
    EXPECT_EQ(Pm()._currentLang, "English");
}

TEST_F(PluginManagerLocalization, WithLocalizationTheDeviceLanguageChooses) {
    TextResources::Set("pluginmanager_en", "k=EN");
    TextResources::Set("pluginmanager_zh", "k=ZH");
    Pm().supportLocalization = true;
    for (const char* lang : {"ChineseSimplified", "ChineseTraditional", "Chinese"}) {
        world.GetDevice().language = lang;
        // Both are cleared so that the next lookup has to choose and load again for the new device
        // language.
        Pm()._localization.clear();
        Pm()._currentLang.clear();
        EXPECT_EQ(Pm().GetLocalization("k"), "ZH") << lang;
    }
    world.GetDevice().language = "French";
    // Clearing the table is enough here: _currentLang still names Chinese, so the change to
    // English is not skipped.
    Pm()._localization.clear();
    EXPECT_EQ(Pm().GetLocalization("k"), "EN");
}

TEST_F(PluginManagerLocalization, TheSameLanguageIsNotLoadedTwiceButEmptyAlwaysReloadsEnglish) {
    TextResources::Set("pluginmanager_zh", "k=ZH");
    TextResources::Set("pluginmanager_en", "k=EN");
    Pm().SetLanguage("Chinese");
    TextResources::Set("pluginmanager_zh", "k=changed");
    // Skipped because Chinese is already current, so the changed text is not picked up and the
    // next lookup still finds ZH.
    Pm().SetLanguage("Chinese");
    EXPECT_EQ(Pm().GetLocalization("k"), "ZH");
    Pm().SetLanguage("");
    EXPECT_EQ(Pm().GetLocalization("k"), "EN");
    TextResources::Set("pluginmanager_en", "k=EN2");
    Pm().SetLanguage("");
    EXPECT_EQ(Pm().GetLocalization("k"), "EN2");
}

TEST_F(PluginManagerLocalization, ASceneTableWinsAndAMissingResourceGivesEmptyTexts) {
    engine::TextAsset english("en", engine::AssetType::Text, "k=from scene");
    Pm().english = &english;
    EXPECT_EQ(Pm().GetLocalization("k"), "from scene");
    // Without the scene table the lookup falls back to the resource, which is then removed; a
    // lookup must survive that and give an empty text.
    Pm().english = nullptr;
    Pm()._localization.clear();
    Pm()._currentLang.clear();
    TextResources::Set("pluginmanager_en", std::nullopt);
    EXPECT_EQ(Pm().GetLocalization("k"), "");
    EXPECT_EQ(Pm().GetLocalization(PluginManager::AdUnlockNoNetwork), "");
}

TEST_F(PluginManagerLocalization, TheBuiltInTablesHoldTheFacadesKeys) {
    // No text is set here, so this checks the tables that come with the program: both must hold
    // the two keys the ads code looks up.
    for (const char* lang : {"English", "Chinese"}) {
        Pm().SetLanguage(lang);
        EXPECT_FALSE(Pm().GetLocalization(PluginManager::AdUnlockNoNetwork).empty()) << lang;
        EXPECT_FALSE(Pm().GetLocalization(PluginManager::AdLoadProblem).empty()) << lang;
    }
}

}  // namespace
}  // namespace lumo::test
