// Signed content from the publisher's side: lumo keygen, lumo pack --sign, and a
// run of the packed package against its signed server folder, before and after
// one byte of a served list is changed.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/Commands.h"
#include "engine/core/Log.h"
#include "engine/files/FileUtil.h"
#include "engine/web/StaticServer.h"
#include "tests/support/TempDir.h"
#include "update/ContentSignature.h"
#include "update/ContentStatement.h"

namespace lumo::app {
namespace {

namespace fs = std::filesystem;
using namespace content_signature;
using engine::LogCapture;
using engine::LogLevel;
using lumo::test::TempDir;

int Call(std::vector<std::string> args, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    int code = RunCommand(args, o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return code;
}

std::string Read(const std::string& path) {
    std::string bytes;
    engine::ReadFile(path, bytes);
    return bytes;
}

class PackSignTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetConsole(false);
        dir.Write("src/config.json", R"({"wrapVersion": 2, "resVersion": 1, "testLocalUrl": true})");
        dir.Write("src/mainapp/lua/Comm/Main.lua", "function Main() Application.Quit(0) end");
        dir.Write("src/mainapp/bundles/comm/greeting.txt", "hello");
        dir.Write("src/mainapp/raw/about.txt", "packaged");
        dir.Write("src/server-overlay/mainapp/raw/about.txt", "from the server");
        dir.Write("src/game/bundles/level/map.json", "{}");
        ASSERT_EQ(Call({"keygen", dir / "keys"}), 0);
        secret = Read(dir / "keys/content.key");
        publicKey = *ParsePublicKey(Read(dir / "keys/content.pub"));
    }
    std::string Data(const std::string& rel) { return Read(dir / ("data/" + rel)); }

    TempDir dir;
    std::string secret;
    PublicKey publicKey{};
};

TEST_F(PackSignTest, KeygenWritesAPairAndNeverReplacesIt) {
    struct stat st{};
    ASSERT_EQ(::stat((dir / "keys/content.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the owner reads the secret key";
    auto key = SecretKey::FromPem(secret);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->Public(), publicKey);

    std::string out, err;
    EXPECT_EQ(Call({"keygen", dir / "keys"}, &out, &err), 1);
    EXPECT_NE(err.find("never replaces a key"), std::string::npos) << err;
    EXPECT_EQ(Read(dir / "keys/content.key"), secret);
    EXPECT_EQ(*ParsePublicKey(Read(dir / "keys/content.pub")), publicKey);
    EXPECT_EQ(Call({"keygen"}, &out, &err), 2);
    EXPECT_EQ(Call({"keygen", dir / "a", dir / "b"}, &out, &err), 2);
    // What it prints names the public key and never the secret one.
    ASSERT_EQ(Call({"keygen", dir / "more"}, &out, &err), 0);
    EXPECT_NE(out.find(Read(dir / "more/content.pub").substr(0, 44)), std::string::npos) << out;
    EXPECT_EQ(out.find("PRIVATE"), std::string::npos);
}

TEST_F(PackSignTest, EveryListAndDescriptionIsSignedAndEachFolderHasItsStatement) {
    std::string out;
    ASSERT_EQ(Call({"pack", dir / "src", dir / "out", "--sign", dir / "keys/content.key", "--expires", "7"}, &out), 0);
    EXPECT_NE(out.find("signed"), std::string::npos) << out;
    int folders = 0, signedFiles = 0;
    for (const char* folder : {"android/production/2", "android/test/2", "ios/production/2", "ios/test/2"}) {
        SCOPED_TRACE(folder);
        ++folders;
        const std::string server = dir / "out/server/";
        const std::string statementText = Read(server + ContentStatement::PathFor(folder));
        auto statementSignature = ParseSignatureFile(Read(server + ContentStatement::PathFor(folder) + ".sig"));
        ASSERT_TRUE(statementSignature);
        EXPECT_TRUE(Verify(publicKey, statementText, *statementSignature));
        auto statement = ContentStatement::Parse(statementText);
        ASSERT_TRUE(statement);
        EXPECT_EQ(statement->folder, folder);
        EXPECT_EQ(statement->version, 2);
        EXPECT_EQ(statement->expires - statement->signedAt, 7 * 86400);
        std::set<std::string> texts;
        for (auto& e : fs::directory_iterator(server + folder))
            if (e.is_regular_file() && e.path().extension() == ".txt") texts.insert(e.path().filename().string());
        EXPECT_TRUE(texts.count("mainapp.txt") && texts.count("mainapp.zip.txt") && texts.count("game.txt"));
        for (const std::string& name : texts) {
            const std::string bytes = Read(server + folder + "/" + name);
            auto signature = ParseSignatureFile(Read(server + folder + "/" + name + ".sig"));
            ASSERT_TRUE(signature) << name;
            EXPECT_TRUE(Verify(publicKey, bytes, *signature)) << name;
            EXPECT_EQ(statement->files.at(name), Sha256Hex(bytes)) << name;
            ++signedFiles;
        }
        EXPECT_EQ(statement->files.size(), texts.size());
    }
    EXPECT_EQ(folders, 4);
    EXPECT_EQ(signedFiles, 4 * 8) << "two apps: a list and three descriptions each";

    // The package trusts the key; the secret is nowhere in what was written.
    std::string config;
    ASSERT_TRUE(engine::ReadFile(dir / "out/package/config.json", config));
    EXPECT_NE(config.find(FormatPublicKey(publicKey)), std::string::npos) << config;
    const std::string pemBody = secret.substr(secret.find('\n') + 1, 40);
    for (auto& e : fs::recursive_directory_iterator(dir / "out"))
        if (e.is_regular_file()) {
            EXPECT_EQ(Read(e.path().string()).find(pemBody), std::string::npos) << e.path();
        }

    // Packed again without a key: no signature, no statement, the source's config as it was.
    ASSERT_EQ(Call({"pack", dir / "src", dir / "out"}), 0);
    for (auto& e : fs::recursive_directory_iterator(dir / "out/server")) {
        EXPECT_NE(e.path().extension(), ".sig") << e.path();
        EXPECT_EQ(e.path().string().find("statement"), std::string::npos) << e.path();
    }
    EXPECT_EQ(Read(dir / "out/package/config.json"), Read(dir / "src/config.json"));
}

TEST_F(PackSignTest, BadKeysAndOptionsWriteNothing) {
    ASSERT_EQ(Call({"keygen", dir / "other-keys"}), 0);
    fs::copy_file(dir / "keys/content.key", dir / "src/mainapp/raw/content.key");
    dir.Write("not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* says;
        std::function<void()> arrange = [] {};
    };
    const std::vector<Case> cases = {
        {"a key inside the source", {"--sign", dir / "src/mainapp/raw/content.key"}, 1, "inside the source folder"},
        {"a key inside the output", {"--sign", dir / "out/content.key"}, 1, "inside the output folder",
         [&] { fs::create_directories(dir / "out"), fs::copy_file(dir / "keys/content.key", dir / "out/content.key"); }},
        {"a missing key", {"--sign", dir / "nowhere.key"}, 1, "nowhere.key"},
        {"a file that is no key", {"--sign", dir / "not-a-key.pem"}, 1, "not a PEM private key"},
        {"a config trusting another key",
         {"--sign", dir / "other-keys/content.key"},
         1,
         "not the public half of the signing key",
         [&] {
             dir.Write("src/config.json", R"({"wrapVersion": 2, "contentPublicKey": ")" +
                                              FormatPublicKey(publicKey) + R"("})");
         }},
        {"no days", {"--sign", dir / "keys/content.key", "--expires"}, 2, "--expires needs a value"},
        {"zero days", {"--sign", dir / "keys/content.key", "--expires", "0"}, 2, "whole number of days"},
        {"days that are no number", {"--sign", dir / "keys/content.key", "--expires", "30d"}, 2, "whole number"},
        {"an expiry without signing", {"--expires", "3"}, 2, "--expires goes with --sign"},
        {"no key file named", {"--sign"}, 2, "--sign needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "out");
        c.arrange();
        std::vector<std::string> args = {"pack", dir / "src", dir / "out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        EXPECT_EQ(Call(args, &out, &err), c.code);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir / "out/package"));
        EXPECT_FALSE(fs::exists(dir / "out/server"));
    }
}

TEST_F(PackSignTest, ASignedFolderUpdatesTheHubAndATamperedListKeepsIt) {
    std::string packed, err;
    ASSERT_EQ(Call({"pack", dir / "src", dir / "out", "--sign", dir / "keys/content.key"}, &packed, &err), 0) << err;
    engine::StaticServer server;  // what lumo serve runs
    ASSERT_TRUE(server.Start(dir / "out/server"));
    auto run = [&] {
        return Call({"run", dir / "out/package", "--data", dir / "data", "--platform", "android", "--server",
                     server.Url("/"), "--frames", "1200"});
    };
    {
        LogCapture log;
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(log.Contains(LogLevel::Log, "files updated"));
        EXPECT_FALSE(log.Contains(LogLevel::Error, "ContentTrust"));
    }
    EXPECT_EQ(Data("mainappraw/about.txt"), "from the server");
    const std::string installedList = Data("mainapp.txt");

    const std::string served = dir / "out/server/android/production/2/mainapp.txt";
    std::string list = Read(served);
    list[0] ^= 1;
    ASSERT_TRUE(engine::WriteFileAtomic(served, list));
    {
        LogCapture log;
        EXPECT_EQ(run(), 0);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "ContentTrust>> refused mainapp.txt of android/production/2"));
        EXPECT_TRUE(log.Contains(LogLevel::Error, "failed; the installed hub stays as it was"));
    }
    EXPECT_EQ(Data("mainapp.txt"), installedList);
    EXPECT_EQ(Data("mainappraw/about.txt"), "from the server");
}

}  // namespace
}  // namespace lumo::app
