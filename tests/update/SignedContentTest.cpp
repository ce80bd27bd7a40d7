// Signed content: the signature and statement formats, the trust decision for each
// way a server can lie, and the downloaders against a loopback server serving a
// signed folder, hostile or not.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/update/DeliveryTestSupport.h"
#include "update/ContentPublish.h"
#include "update/ContentStatement.h"
#include "update/ContentTrust.h"

namespace lumo::update_test {
namespace {

namespace fs = std::filesystem;
using namespace content_signature;

// Tests signed content from the inside out: the text formats, then the trust decision on evidence
// built in memory, then whole downloads against a test server. Most tests are tables in which each
// case starts from an honest state, changes one thing, and checks the outcome. In the download
// tests order matters: files are published, then signed, then changed, because a signature covers
// just what was there when it was made. The fixture's now stands in for the wall clock, and a
// record in the writable directory carries the newest statement and the latest clock from one
// update to the next.
constexpr int64_t kDay = 86400;
constexpr int64_t T0 = 1'750'000'000;  // when the test folders are signed

// ---------------------------------------------------------------- formats

TEST(SignedFormatsTest, SignatureFilesHoldOneBase64SignatureAndNothingElse) {
    const SecretKey key = *SecretKey::Generate();
    const std::string good = FormatSignatureFile(key.Sign("bytes"));
    // An Ed25519 signature is 64 bytes, which is 88 characters of base64, and the file ends with a
    // newline.
    ASSERT_EQ(good.size(), 89u);
    std::string unusedBits = good;  // the last data character before "==" keeps 4 unused bits
    // 86 data characters carry 516 bits for a 512-bit signature, so the last one must end in four
    // zero bits, as A, Q, g and w do. B and C do not, yet a lenient decoder would drop those bits
    // and accept a second spelling of the same signature.
    unusedBits[85] = unusedBits[85] == 'B' ? 'C' : 'B';
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    // Some cases fail on one rule alone. 88 letters without padding are proper base64 but decode
    // to 66 bytes, not 64. The 5000 spaces would be trimmed like other white space, so it is the
    // length limit that refuses that text.
    const std::vector<Case> cases = {
        {"as written", good, true},
        {"white space around it", "  " + good.substr(0, 88) + "\r\n\n", true},
        {"empty", "", false},
        {"one character short", good.substr(0, 87), false},
        {"66 bytes of base64", std::string(88, 'A'), false},
        {"padding inside", good.substr(0, 40) + "=" + good.substr(41), false},
        {"unused bits set", unusedBits, false},
        {"outside the alphabet", good.substr(0, 10) + "*" + good.substr(11), false},
        {"two signatures", good + good, false},
        {"a label before it", "sig: " + good, false},
        {"longer than any signature file", std::string(5000, ' ') + good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = ParseSignatureFile(c.text);
        EXPECT_EQ(parsed.has_value(), c.ok);
        // Being parsed is not enough: the result must still verify, which shows that trimming left
        // the signature's bytes alone.
        if (parsed) { EXPECT_TRUE(Verify(key.Public(), "bytes", *parsed)); }
    }
    // Lengths 0 to 6 cover empty input and each remainder by three, hence each form of padding.
    for (size_t n = 0; n < 7; ++n) {
        std::string bytes = Pattern(n, 3);
        EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << n;
    }
    // A key's text form goes both ways; anything but 32 bytes is no key.
    EXPECT_EQ(ParsePublicKey(" " + FormatPublicKey(key.Public()) + "\n"), key.Public());
    // Proper base64, one byte short of a key, so the length check is what refuses it.
    EXPECT_FALSE(ParsePublicKey(EncodeBase64(std::string(31, 'k'))));
    EXPECT_FALSE(ParsePublicKey("not a key"));
}

TEST(SignedFormatsTest, StatementsAreStrictAboutWhatTheyBind) {
    const std::string digest(64, 'a');
    auto with = [&](const std::string& fields) {
        return R"({"folder": "ios/production/1", )" + fields + "}";
    };
    // These times are long past, yet the complete statement parses: Parse checks form, and expiry
    // is left to the trust decision, which knows the time.
    const std::string times = R"("version": 1, "signed": 10, "expires": 20)";
    const std::string files = R"("files": {"mainapp.txt": ")" + digest + R"("})";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    // Unknown keys are let through, so a statement can gain fields without older readers refusing
    // it. Digests must be 64 lower-case hex digits. The late time is 2^64-1, more than a signed
    // 64-bit value holds, and the oversized text is valid JSON followed by spaces, so it is the
    // cap that stops it.
    const std::vector<Case> cases = {
        {"complete", with(times + ", " + files), true},
        {"with a key it does not know", with(times + ", " + files + R"(, "note": "x")"), true},
        {"no folder", R"({)" + times + ", " + files + "}", false},
        {"an empty folder", R"({"folder": "", )" + times + ", " + files + "}", false},
        {"a version as text", with(R"("version": "1", "signed": 10, "expires": 20, )" + files), false},
        {"a negative time", with(R"("version": 1, "signed": -10, "expires": 20, )" + files), false},
        {"a fractional time", with(R"("version": 1, "signed": 1.5, "expires": 20, )" + files), false},
        {"a time past 64 bits", with(R"("version": 1, "signed": 10, "expires": 18446744073709551615, )" + files), false},
        {"no expiry", with(R"("version": 1, "signed": 10, )" + files), false},
        {"files as a list", with(times + R"(, "files": ["mainapp.txt"])"), false},
        {"an upper-case digest", with(times + R"(, "files": {"mainapp.txt": ")" + std::string(64, 'A') + R"("})"), false},
        {"a short digest", with(times + R"(, "files": {"mainapp.txt": ")" + std::string(63, 'a') + R"("})"), false},
        {"an empty name", with(times + R"(, "files": {"": ")" + digest + R"("})"), false},
        {"not JSON", "folder=ios/production/1", false},
        {"an array", "[1, 2]", false},
        {"over the size cap", with(times + ", " + files) + std::string(ContentStatement::kMaxBytes, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        auto parsed = ContentStatement::Parse(c.text, &why);
        EXPECT_EQ(parsed.has_value(), c.ok) << why;
        // A refusal must come with its reason.
        if (!parsed) { EXPECT_FALSE(why.empty()); }
    }
    ContentStatement s = *ContentStatement::Parse(with(times + ", " + files));
    // Formatting has to be stable, because the signature is made over the statement's exact text
    // and not over its fields.
    EXPECT_EQ(ContentStatement::Parse(s.Format())->Format(), s.Format());
    // The slash at the end is dropped and the ending added, so the statement lies beside the
    // version folder and not inside it.
    EXPECT_EQ(ContentStatement::PathFor("android/production/amazon-12/"), "android/production/amazon-12.statement.json");
}

// ---------------------------------------------------------------- the decision

TEST(SignedJudgeTest, EachLieIsRefusedAndOnlyTheTruthIsRemembered) {
    const SecretKey key = *SecretKey::Generate(), other = *SecretKey::Generate();
    // The server path ends in a slash, but the statement and the record name the folder without
    // it.
    const std::string root = "ios/production/1/", name = "mainapp.txt", folder = "ios/production/1";
    const std::string list = "mainapp/a.zorb3d|" + Util::md5("a") + "\n";

    // Everything one decision depends on. A lie edits this before any signing, and having text
    // apart from signedText is what lets a list differ from the bytes its signature covers.
    struct World {
        std::string text;        // as served
        std::string signedText;  // as signed
        const SecretKey* textKey;
        ContentStatement statement;
        const SecretKey* statementKey;
        SeenStatements seen;
        int64_t now = T0 + 60;
    };
    // Builds a new World for each case, so no lie carries over. The initialiser list leaves out
    // now, which keeps its default of T0 + 60.
    auto truth = [&] {
        World w{list, list, &key, {}, &key, {}};
        w.statement.folder = folder;
        w.statement.version = 1;
        w.statement.signedAt = T0;
        w.statement.expires = T0 + 30 * kDay;
        w.statement.files[name] = Sha256Hex(list);
        return w;
    };
    struct Case {
        const char* what;
        std::function<void(World&)> lie;
        const char* why;  // "" when it holds
    };
    // With a right signature, the digest in the statement still catches an old list. The clock
    // case has now well inside the 30 days, but the record has already seen day 40, and the later
    // of the two counts, so turning the clock back does not revive a statement. Equal signing
    // times pass, since the same statement is met at each check; T0 after a remembered T0 + 5 is a
    // rollback.
    const std::vector<Case> cases = {
        {"the truth", [](World&) {}, ""},
        {"the list changed after signing", [](World& w) { w.text += "evil|" + Util::md5("evil") + "\n"; },
         "not the content key's over these bytes"},
        {"the list signed by another key", [&](World& w) { w.textKey = &other; }, "not the content key's"},
        {"the statement signed by another key", [&](World& w) { w.statementKey = &other; },
         "statement's signature is not"},
        {"the statement of another folder", [](World& w) { w.statement.folder = "ios/test/1"; }, "is for ios/test/1"},
        {"a statement that does not name the list", [](World& w) { w.statement.files.clear(); }, "does not name it"},
        {"an old list under a new statement", [](World& w) { w.statement.files["mainapp.txt"] = Sha256Hex("newer"); },
         "not the ones the statement names"},
        {"an expired statement", [](World& w) { w.now = T0 + 31 * kDay; }, "expired"},
        {"an older statement served again", [&](World& w) { w.seen.newest[folder] = T0 + 5; }, "rollback"},
        {"a clock set back", [](World& w) { w.seen.clock = T0 + 40 * kDay; }, "expired"},
        {"the same statement again", [&](World& w) { w.seen.newest[folder] = T0; }, ""},
        {"a newer statement", [&](World& w) { w.seen.newest[folder] = T0 - kDay; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w = truth();
        c.lie(w);
        // Signatures are made after the lie, so each lie is signed as a server would show it.
        ContentTrust::Evidence e;
        e.text = w.text;
        // Signs signedText and not text: for a list changed afterwards, the signature is genuine
        // but belongs to other bytes.
        e.signature = FormatSignatureFile(w.textKey->Sign(w.signedText));
        e.statement = w.statement.Format();
        // The statement's text is formatted once and those same characters are signed and judged.
        e.statementSignature = FormatSignatureFile(w.statementKey->Sign(e.statement));
        const std::string before = w.seen.Format();
        // count() comes first because operator[] would add an entry of 0 to the record, and the
        // comparison after a refusal would then fail.
        const int64_t newestBefore = w.seen.newest.count(folder) ? w.seen.newest[folder] : 0;
        // Returns the reason for a refusal, or nothing when the evidence holds.
        auto refused = ContentTrust::Judge(key.Public(), root, name, e, w.seen, w.now);
        if (*c.why == '\0') {
            EXPECT_FALSE(refused) << *refused;
            // The remembered time never goes down: T0 - kDay moves up to T0, and an equal T0
            // stays.
            EXPECT_EQ(w.seen.newest[folder], std::max(T0, newestBefore));
            // Acceptance also moves the remembered clock up to now, which later decisions use
            // against a clock set back.
            EXPECT_GE(w.seen.clock, w.now);
        } else {
            ASSERT_TRUE(refused);
            // The reason is matched in part, so each case has to fail on its own check and not on
            // an earlier one.
            EXPECT_NE(refused->find(c.why), std::string::npos) << *refused;
            EXPECT_EQ(w.seen.Format(), before) << "a refusal records nothing";
        }
    }
}

// ---------------------------------------------------------------- the downloaders

class SignedContentTest : public DeliveryTest {
protected:
    // The hook reads now on each call, so a test moves time by assigning to it. key and now are
    // declared further down, but their initialisers run before this body.
    SignedContentTest() {
        ContentTrust::wallClock = [this] { return now; };
        Trust(key);
        Service();
        Background();
    }
    // The hook captures this fixture and must not outlive it.
    ~SignedContentTest() override { ContentTrust::wallClock = nullptr; }

    void Trust(const SecretKey& k) { AppConst::config.contentPublicKey = FormatPublicKey(k.Public()); }
    // Signs the whole served folder as lumo pack --sign does.
    void Sign(int64_t at, const SecretKey& k) {
        std::vector<std::string> errors;
        // Signs whatever the folder holds at this moment, so it has to follow Publish, and a
        // statement lasts 30 days from the given time. errors[0] is read just when signing failed.
        ASSERT_TRUE(SignServerFolder(content.Path(), k, {at, at + 30 * kDay}, errors)) << errors[0];
    }
    // Paths and bytes of the whole directory, the record of seen statements included, so two
    // snapshots differ if any file was added, removed or changed.
    static Files Snapshot(const test::TempDir& dir) {
        Files files;
        for (const std::string& f : FilesUnder(dir.Path())) files[f] = ReadAll(dir / f);
        return files;
    }
    // Removes what is inside and keeps the directory, since the server and the service go on using
    // its path.
    static void Empty(const test::TempDir& dir) {
        for (auto& e : fs::directory_iterator(dir.Path())) fs::remove_all(e.path());
    }
    std::string Record() const { return ReadAll(out / SeenStatements::kFileName); }
    // Update() with fresh reports.
    void UpdateAgain() {
        // Reports from an earlier run would make Ended() true at once, and Update() would return
        // before the new run had finished.
        reports = {};
        reports.Attach(Service());
        Update();
    }
    void Deliver(const std::string& app) {
        Service().DownloadSonApp(app, 0);
        ASSERT_TRUE(StepUntil([&] { return reports.Ended(); })) << "the delivery never ended";
        // The last report may come before the work around it is done, so a few more frames run
        // before anything is checked.
        world.RunFrames(5);
    }

    const SecretKey key = *SecretKey::Generate();
    const SecretKey other = *SecretKey::Generate();
    int64_t now = T0 + 60;
    const std::string listPath = Root() + "mainapp.txt";
    // For version 1 this is ios/production/1.statement.json, beside the folder that holds the
    // list.
    const std::string statementPath = ContentStatement::PathFor(Root());
};

TEST_F(SignedContentTest, ForgedOrStaleListsInstallNothingAndFetchNothing) {
    const Files oldFiles{{"mainapp/a.zorb3d", "old a"}, {"lua/lua_comm.zorb3d", "old lua"}};
    // Differs from the installed files in both shared paths and adds one, so a list wrongly
    // accepted would show up as fetches.
    const Files newFiles{{"mainapp/a.zorb3d", "new a"}, {"lua/lua_comm.zorb3d", "new lua"}, {"mainapp/b.zorb3d", "b"}};
    const Files newerFiles{{"mainapp/a.zorb3d", "newer a"}, {"lua/lua_comm.zorb3d", "newer lua"}};
    // What the server showed at T0, put back later by the rollback cases.
    Files atT0;
    // Keeps the list, the statement and the signature of each. It must run before publishNewer,
    // which overwrites all four.
    auto keepT0 = [&] {
        for (const std::string& f : {listPath, listPath + ".sig", statementPath, statementPath + ".sig"})
            atT0[f] = ReadAll(content / f);
    };
    auto restore = [&](std::initializer_list<std::string> paths) {
        // at() throws if keepT0 did not run first, so a wrongly ordered case cannot pass by
        // writing empty files.
        for (const std::string& f : paths) content.Write(f, atT0.at(f));
    };
    auto publishNewer = [&] {
        Publish(newerFiles);
        // Signed 40 seconds after the test's now, and the rollback case still installs it: a
        // signing time slightly ahead of the clock is no reason to refuse.
        Sign(T0 + 100, key);
    };

    struct Case {
        const char* what;
        std::function<void()> attack;
        const char* why;  // in the one error line that explains the refusal
    };
    // The last two server replays differ in what they put back. With all four old files each
    // signature and digest agrees, and it is the record of T0 + 100 that gives the rollback away.
    // With just the list and its signature put back, the newer statement names another digest, so
    // it is refused without any record.
    const std::vector<Case> cases = {
        {"a list changed after signing",
         [&] { content.Write(listPath, ReadAll(content / listPath) + "lua/lua_evil.zorb3d|" + Util::md5("e") + "\n"); },
         "not the content key's over these bytes"},
        {"a folder signed by another key", [&] { Sign(T0, other); }, "its signature is not the content key's"},
        {"a missing signature", [&] { fs::remove(content / (listPath + ".sig")); }, "signature file could not be read"},
        {"a signature file that is no signature", [&] { content.Write(listPath + ".sig", "trust me\n"); },
         "not one base64 Ed25519 signature"},
        {"an endless signature file",
         [&] { server.SetRule("/" + listPath + ".sig", ServeRule{.endless = true}); },
         "signature file could not be read"},
        {"a missing statement", [&] { fs::remove(content / statementPath); }, "could not be read"},
        {"an endless statement", [&] { server.SetRule("/" + statementPath, ServeRule{.endless = true}); },
         "could not be read"},
        {"a statement signed by another key",
         [&] { content.Write(statementPath + ".sig", FormatSignatureFile(other.Sign(ReadAll(content / statementPath)))); },
         "statement's signature is not"},
        {"an expired statement", [&] { now = T0 + 31 * kDay; }, "expired"},
        {"a clock set back after a check",
         [&] {
             // Writes a record that has already seen day 40 while now stays at T0 + 60, so the
             // statement that ends on day 30 counts as expired.
             SeenStatements seen;
             seen.clock = T0 + 40 * kDay;
             ASSERT_TRUE(seen.Save(out / SeenStatements::kFileName));
         },
         "expired"},
        {"an older signed version served again",
         [&] {
             keepT0();
             publishNewer();
             UpdateAgain();  // the install sees T0 + 100 and takes it
             // If the newer version had not been installed, its time would not be on record and
             // the replay would prove nothing.
             ASSERT_EQ(Installed("mainapp/a.zorb3d"), "newer a");
             restore({listPath, listPath + ".sig", statementPath, statementPath + ".sig"});
         },
         "rollback"},
        {"an old list under a new statement",
         [&] {
             keepT0();
             publishNewer();
             restore({listPath, listPath + ".sig"});
         },
         "not the ones the statement names"},
        {"a configured key that is no key", [&] { AppConst::config.contentPublicKey = "not-a-key"; },
         "not an Ed25519 public key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Empty(content);
        // Also drops the record of seen statements. The day-40 clock that one case stores would
        // otherwise make each later case fail as expired.
        Empty(out);
        server.ClearRules();
        now = T0 + 60;
        // One case replaces the configured key, and others set server rules or move now, so all of
        // these are put back each time.
        Trust(key);
        Install(oldFiles);
        Publish(newFiles);
        Sign(T0, key);
        c.attack();
        // Taken after the change, because the rollback case installs a version of its own and the
        // clock case writes a record.
        const Files before = Snapshot(out);
        const size_t requestsBefore = server.Requests().size();
        // Started after the change, so that lines from an update run inside it cannot satisfy the
        // check on the reason.
        LogCapture log;
        UpdateAgain();
        // A refused update reports failure and then completion: the app goes on with the content
        // it already has.
        EXPECT_EQ(reports.Ends(), (std::vector<std::string>{"fail mainapp", "complete mainapp"}));
        EXPECT_EQ(Snapshot(out), before) << "installed content and the record are untouched";
        auto requests = server.Requests();
        // Starts behind the earlier requests. Lists, signatures and statements may be asked for,
        // but no content file, since the refusal must come before anything is downloaded on the
        // list's word.
        for (size_t i = requestsBefore; i < requests.size(); ++i)
            EXPECT_TRUE(requests[i].path.ends_with(".txt") || requests[i].path.ends_with(".sig") ||
                        requests[i].path.ends_with(".json"))
                << "fetched " << requests[i].path;
        EXPECT_TRUE(log.Contains(LogLevel::Error, c.why)) << "no line says: " << c.why;
    }
}

TEST_F(SignedContentTest, AValidSignedUpdateInstallsAndTheNewestStatementIsKept) {
    Install({{"mainapp/a.zorb3d", "old a"}});
    Publish({{"mainapp/a.zorb3d", "new a"}, {"mainapp/b.zorb3d", "b"}});
    Sign(T0, key);
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Installed("mainapp/a.zorb3d"), "new a");
    EXPECT_EQ(Installed("mainapp/b.zorb3d"), "b");
    // Keyed by the folder without its slash. The value is the time of signing, T0, and not the
    // time of the check, 60 seconds later.
    EXPECT_EQ(SeenStatements::Parse(Record())->newest.at("ios/production/1"), T0);
    // The signature and the statement get past caches as the list does.
    for (const std::string& path : {listPath + ".sig", statementPath, statementPath + ".sig"}) {
        auto asked = server.RequestsFor("/" + path);
        ASSERT_EQ(asked.size(), 1u) << path;
        // rfind from position 0 means "starts with": the query opens with the changing parameter.
        EXPECT_EQ(asked[0].query.rfind("ran=", 0), 0u) << asked[0].query;
    }

    // A later publish replaces the one remembered.
    Publish({{"mainapp/a.zorb3d", "newer a"}, {"mainapp/b.zorb3d", "b"}});
    Sign(T0 + kDay, key);
    // The clock moves past the second signing, still far from the end of either statement.
    now = T0 + kDay + 60;
    UpdateAgain();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Installed("mainapp/a.zorb3d"), "newer a");
    EXPECT_EQ(SeenStatements::Parse(Record())->newest.at("ios/production/1"), T0 + kDay);
}

TEST_F(SignedContentTest, AnUnsignedBuildIgnoresSignatures) {
    AppConst::config.contentPublicKey = "";
    Install({{"mainapp/a.zorb3d", "old a"}});
    Publish({{"mainapp/a.zorb3d", "new a"}});
    // Neither text would pass its parser, so an update that looked at them could not complete.
    content.Write(listPath + ".sig", "garbage");
    content.Write(statementPath, "garbage");
    Update();
    EXPECT_EQ(reports.Ends(), std::vector<std::string>{"complete mainapp"});
    EXPECT_EQ(Installed("mainapp/a.zorb3d"), "new a");
    EXPECT_TRUE(server.RequestsFor("/" + listPath + ".sig").empty());
    EXPECT_TRUE(server.RequestsFor("/" + statementPath).empty());
    // Nothing was judged, so nothing is remembered.
    EXPECT_FALSE(Exists(out / SeenStatements::kFileName));
}

TEST_F(SignedContentTest, ArchivesArriveOnlyThroughCheckedDescriptions) {
    struct Case {
        const char* what;
        std::function<void()> attack;
        bool delivered;
        // Apart from delivered, because a refusal before the transfer and one after it are
        // different: a bad description must stop the archive from being fetched, while a bad list
        // is found out once it has arrived.
        bool archiveFetched;
    };
    const std::vector<Case> cases = {
        {"a signed folder", [] {}, true, true},
        {"descriptions changed after signing",
         [&] {
             // Replaces each archive together with its description, so the two still agree with
             // each other and just the signature can tell them from the published ones.
             PublishArchive("alpha.zip", {{"alpha/evil.zorb3d", "evil"}});
             PublishArchive("alphalua.zip", {{"alpha/evil.zorb3d", "evil"}});
         },
         false, false},
        {"signed descriptions that describe nothing",
         [&] {
             // Signed again afterwards, so the signatures hold and the refusal comes from the
             // text, which gives no checksum to hold the archive to.
             content.Write(Root() + "alpha.zip.txt", "see elsewhere");
             content.Write(Root() + "alphalua.zip.txt", "see elsewhere");
             Sign(T0, key);
         },
         false, false},
        {"a list changed after the archive", [&] { content.Write(Root() + "alpha.txt", "alpha/x|" + Util::md5("x")); },
         false, true},
    };
    for (const bool background : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (background ? " (background queue)" : " (foreground)"));
            Empty(content);
            Empty(out);
            const std::string list = PublishSubApp("alpha");
            Sign(T0, key);
            c.attack();
            // The server's counts run on across cases. Both archives are added up because the two
            // ways of delivery fetch different ones, and one expectation then serves both.
            const size_t fetchesBefore = Fetches("alpha.zip") + Fetches("alphalua.zip");
            reports = {};
            reports.Attach(Service());
            queue = {};
            queue.Attach(Background());
            // The same cases go through both downloaders, since each has to apply the checks on
            // its own path.
            if (background) {
                Background().BGDDownloadSonApp({SubAppConfig("alpha", 1)}, LuaFile | ABFile, "", "");
                RunQueue();
            } else {
                Deliver("alpha");
            }
            const std::vector<std::string>& ends = background ? queue.Ends() : reports.Ends();
            ASSERT_FALSE(ends.empty());
            EXPECT_EQ(ends.back(), c.delivered ? "complete alpha" : "fail alpha");
            // The app's list must be missing after a refusal, even where the archive itself had
            // arrived, or the sub-app would look installed.
            EXPECT_EQ(Exists(out / "alpha.txt"), c.delivered);
            if (c.delivered) { EXPECT_EQ(Installed("alpha.txt"), list); }
            // The foreground takes the whole archive, the queue the scripts and bundles.
            const bool fetched = Fetches("alpha.zip") + Fetches("alphalua.zip") > fetchesBefore;
            EXPECT_EQ(fetched, c.archiveFetched);
            if (!c.archiveFetched) { EXPECT_FALSE(Exists(out / "alpha/evil.zorb3d")); }
        }
    }
}

TEST_F(SignedContentTest, SingleFilesComeOnlyWhenTheSignedListNamesThem) {
    const std::string listed = "mainappraw/news.txt", unlisted = "mainappraw/extra.lua";
    struct Case {
        const char* what;
        std::string file;
        std::function<void()> attack;
        bool fetched;  // and installed
    };
    // The forged file is fetched, but its bytes do not match the checksum in the list. In the case
    // after it the file asked for is genuine; the list as a whole no longer fits its signature, so
    // no entry in it counts.
    const std::vector<Case> cases = {
        {"a listed file", listed, [] {}, true},
        {"a file the list does not name", unlisted, [] {}, false},
        {"a listed file changed after signing", listed,
         [&] { content.Write(Root() + listed, "forged"); }, false},
        {"a list changed after signing", listed,
         [&] { content.Write(listPath, ReadAll(content / listPath) + unlisted + "|" + Util::md5("x") + "\n"); }, false},
        {"an unsigned build", unlisted, [&] { AppConst::config.contentPublicKey = ""; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Empty(content);
        Empty(out);
        // The last case changes the configured key, so it is set anew for each one.
        Trust(key);
        Publish({{listed, "fresh"}});
        // Written after Publish made the list, so the server has the file while the list does not
        // name it.
        content.Write(Root() + unlisted, "print('from the server')");
        Sign(T0, key);
        c.attack();
        // A marker in the target's place: whether it is still there afterwards tells if the
        // download replaced the file.
        out.Write(c.file, "installed");
        Service().currentVersion = 1;
        std::string result;
        Service().DownloadAFile(
            "mainapp", c.file, c.file, nullptr, [&] { result = "complete"; }, [&] { result = "fail"; }, false);
        ASSERT_TRUE(StepUntil([&] { return !result.empty(); }));
        EXPECT_EQ(result, c.fetched ? "complete" : "fail");
        // The marker must survive exactly when the download was refused, so a report of failure
        // with a changed file does not pass.
        EXPECT_EQ(Installed(c.file) == "installed", !c.fetched) << Installed(c.file);
        // The temporary name must be gone in each case, also after the forged file had been
        // received.
        EXPECT_FALSE(Exists(out / (c.file + "_")));
    }
    // Refused before its transfer: the unlisted file was only asked for unsigned.
    EXPECT_EQ(server.RequestsFor("/" + Root() + unlisted).size(), 1u);
}

}  // namespace
}  // namespace lumo::update_test
