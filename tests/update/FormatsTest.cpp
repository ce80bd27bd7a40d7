// The text formats of the content server and the rules on what they may name:
// file lists, archive descriptions, the native server lists, the list stamp, and
// checksums.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "script/Util.h"
#include "tests/support/TempDir.h"
#include "update/AppUpdateAndDownloader.h"
#include "update/ArchiveDescription.h"
#include "update/FileList.h"
#include "update/RemoteConfig.h"

namespace lumo {
namespace {

// The parsers need a well-formed checksum of 32 hexadecimal digits to work on. The checksum test
// at the end ties kA to what Util::md5 returns.
const std::string kA = "0cc175b9c0f1b6a831c399e269772661";  // md5("a")
const std::string kB = "92eb5ffee6ae2fec3ad71c777531578f";  // md5("b")

TEST(UpdateFileList, ParsesLinesAsTheServerWritesThem) {
    test::TempDir root;
    // CRLF ends, a short line, extra fields, padding around the checksum, upper case.
    std::string text = "lua/lua.zorb3d|" + kA + "\r\n" +  //
                       "ab\n" +                           // 2 characters: skipped
                       "mainapp/comm.zorb3d|" + kB + "|extra|fields\n" + "mainappraw/a b.txt| " +
                       std::string("0CC175B9C0F1B6A831C399E269772661") + " \n";
    // Four line ends give five pieces, because the empty piece after the last "\n" is kept.
    // Joining ends that piece with its own "\n", so the written text is one "\n" longer than what
    // was read.
    auto lines = FileList::SplitLines(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "lua/lua.zorb3d|" + kA + "\r") << "the carriage return stays in the line";
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(FileList::JoinLines(lines), text + "\n") << "written back one line each, \"\\n\" after every line";

    std::vector<FileList::Entry> entries;
    std::string why;
    // Five lines give three entries: "ab" and the empty last piece are passed over as too short
    // and do not count as errors.
    ASSERT_TRUE(FileList::ParseRemote(lines, root.Path(), entries, &why)) << why;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, "lua/lua.zorb3d");
    EXPECT_EQ(entries[0].md5, kA) << "the carriage return is trimmed from the checksum";
    EXPECT_EQ(entries[1].path, "mainapp/comm.zorb3d");
    EXPECT_EQ(entries[1].md5, kB) << "fields after the second are ignored";
    EXPECT_EQ(entries[2].path, "mainappraw/a b.txt");
    // The server's copy was in upper case with a space on both sides, so ParseRemote both trims
    // the checksum and lowers its case.
    EXPECT_EQ(entries[2].md5, kA);

    auto local = FileList::ParseLocal(text);
    EXPECT_EQ(local.size(), 3u);
    // The same line gave plain kA through ParseRemote, so a raw comparison of the two values would
    // report a difference.
    EXPECT_EQ(local["lua/lua.zorb3d"], kA + "\r") << "the local list is read as stored";
    EXPECT_EQ(local["mainapp/comm.zorb3d"], kB);
}

TEST(UpdateFileList, OneUnusableLineRefusesTheWholeList) {
    test::TempDir root;
    std::filesystem::create_directories(root.Path() + "/inside");
    // "inside/out/evil.txt" looks harmless as text, being relative and without "..". Following
    // this link on disk is what shows that it ends up outside the root.
    std::filesystem::create_symlink("/tmp", root.Path() + "/inside/out");
    struct Case {
        std::string line;
        const char* reason;
    };
    // Paths are judged after trimming and tidying: padding does not hide "/etc/passwd" or "..",
    // and "./mainapp//fine.txt_" counts as "mainapp/fine.txt_". A path equal to another listed
    // path plus "_" is refused, since that is the name the other file is downloaded under. The two
    // bad checksums differ: "abc" has the wrong length, the other has 32 characters but ends in
    // "g".
    const Case cases[] = {
        {"/etc/passwd|" + kA, "absolute"},
        {"../escape.txt|" + kA, ".."},
        {"mainapp/../../escape.txt|" + kA, ".."},
        {"mainapp/..|" + kA, ".."},
        {"mainapp\\evil.txt|" + kA, "backslash"},
        {"C:/evil.txt|" + kA, "drive"},
        {"c:evil.txt|" + kA, "drive"},
        {"inside/out/evil.txt|" + kA, "leaves"},
        {"   /etc/passwd|" + kA, "absolute"},
        {"mainapp/.. |" + kA, ".."},
        {"|" + kA, "empty"},
        {"mainapp/no-checksum.txt", "without"},
        {"mainapp/short.txt|abc", "32 hexadecimal"},
        {"mainapp/bad.txt|" + std::string(31, 'a') + "g", "32 hexadecimal"},
        {"mainapp/fine.txt_|" + kB, "temporary name"},
        {"mainapp/also.txt_|" + kA, "temporary name"},
        {"./mainapp//fine.txt_|" + kB, "temporary name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line sits between two good ones. An entry is already parsed when it is met, and
        // "also.txt_" clashes with a line that comes after it, so the temporary-name check cannot
        // look only backwards.
        std::vector<std::string> lines = {"mainapp/fine.txt|" + kA, c.line, "mainapp/also.txt|" + kB};
        std::vector<FileList::Entry> entries;
        std::string why;
        EXPECT_FALSE(FileList::ParseRemote(lines, root.Path(), entries, &why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        EXPECT_TRUE(entries.empty());
    }
    std::vector<FileList::Entry> entries;
    // Neither a "./" or "//" in a path nor a folder that happens to hold an outward link is a
    // reason to refuse. The reason argument may be left out.
    EXPECT_TRUE(FileList::ParseRemote({"inside/fine.txt|" + kA, "./mainapp//x.txt|" + kB}, root.Path(), entries));
}

TEST(UpdateArchiveDescription, TwoFieldsOrNothingAndASizeOnlyWhenItIsOne) {
    struct Case {
        const char* text;
        bool used;
        const char* md5;
        int64_t size;
    };
    // Only the number of fields decides whether the text is used. A size that is not wholly
    // decimal digits after trimming becomes 0, never a partial value: "12ab" does not give 12, and
    // a number too large for int64_t gives 0 as well.
    const Case cases[] = {
        {"0cc175b9c0f1b6a831c399e269772661|1234", true, "0cc175b9c0f1b6a831c399e269772661", 1234},
        {"0cc175b9c0f1b6a831c399e269772661|1234\n", true, "0cc175b9c0f1b6a831c399e269772661", 1234},
        {"0cc175b9c0f1b6a831c399e269772661|1234|more", false, "", 0},
        {"0cc175b9c0f1b6a831c399e269772661", false, "", 0},
        {"", false, "", 0},
        {"0cc175b9c0f1b6a831c399e269772661|-5", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661|12ab", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661|1e3", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661|99999999999999999999999", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661|", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661|+7", true, "0cc175b9c0f1b6a831c399e269772661", 0},
        {"0cc175b9c0f1b6a831c399e269772661| 4096 ", true, "0cc175b9c0f1b6a831c399e269772661", 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto d = ArchiveDescription::Parse(c.text);
        ASSERT_EQ(d.has_value(), c.used);
        if (!d) continue;
        EXPECT_EQ(d->md5, c.md5);
        EXPECT_EQ(d->size, c.size);
        // Size 0 stands for "not known", so callers must ask HasSize before relying on it.
        EXPECT_EQ(d->HasSize(), c.size > 0);
        EXPECT_TRUE(d->HasMd5());
    }
    // Parse does not judge the checksum field. The text is accepted with two fields, and HasMd5 is
    // what tells that the first is no checksum.
    EXPECT_FALSE(ArchiveDescription::Parse("not-a-checksum|12")->HasMd5());
}

TEST(UpdateRemoteConfig, NativeListsReplaceOnlyWhatTheyName) {
    RemoteConfig current{{{"https://a.invalid/", "/", ""}}, {{"https://t.invalid/", "/", ""}}};
    // A named list replaces the current one whole, and fields an entry omits become empty: the
    // second server gets slash "", not the "/" of the entry it replaces. Unknown keys such as
    // "other" are ignored.
    RemoteConfig both = RemoteConfig::Parse(
        R"({"urls": [{"url": "https://p.invalid/", "slash": "%2F", "suffix": "k=1"}, null],
            "test_urls": [{"url": "https://q.invalid/"}], "other": 1})",
        current);
    ASSERT_EQ(both.urls.size(), 2u);
    EXPECT_EQ(both.urls[0], (ConfigUrls{"https://p.invalid/", "%2F", "k=1"}));
    EXPECT_EQ(both.urls[1], ConfigUrls{}) << "a null entry stays, and the probe skips it";
    EXPECT_EQ(both.test_urls[0], (ConfigUrls{"https://q.invalid/", "", ""}));

    // An empty list and an absent one differ: "urls" is emptied here, while "test_urls" keeps its
    // current entries.
    RemoteConfig onlyUrls = RemoteConfig::Parse(R"({"urls": []})", current);
    EXPECT_TRUE(onlyUrls.urls.empty());
    EXPECT_EQ(onlyUrls.test_urls, current.test_urls);

    // Broken JSON and wrong types at each level all surface as std::runtime_error. Unlike null,
    // the number 1 is not accepted as an entry.
    for (const char* bad : {"{", "[]", R"({"urls": 3})", R"({"urls": [1]})", R"({"urls": [{"url": 5}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(RemoteConfig::Parse(bad, current), std::runtime_error);
    }
}

TEST(UpdateRemoteConfig, SuffixValuesAreHiddenEvenInMalformedText) {
    // The escaped quote does not end the value, so the x after it is hidden too.
    EXPECT_EQ(RemoteConfig::RedactSuffixes(R"({"urls":[{"url":"u","suffix" : "key=SECRET\"x"}], "suffix":"T2"})"),
              R"({"urls":[{"url":"u","suffix" : "***"}], "suffix":"***"})");
    // A value cut off before its closing quote is hidden to the end of the text.
    EXPECT_EQ(RemoteConfig::RedactSuffixes(R"({"urls":[{"suffix":"key=SECRET)"), R"({"urls":[{"suffix":"***)");
    // An unquoted value is hidden up to the brace. The last "suffix" is a value, not a key, and
    // stays.
    EXPECT_EQ(RemoteConfig::RedactSuffixes(R"({"suffix": key=SECRET}, "x": "suffix"})"),
              R"({"suffix": ***}, "x": "suffix"})");
    EXPECT_EQ(AppUpdateAndDownloader::HideSuffix("a.txt?k=1&ran=k=1", "k=1"), "a.txt?***&ran=***");
    EXPECT_EQ(AppUpdateAndDownloader::HideSuffix("a.txt?ran=1", ""), "a.txt?ran=1");
}

// The fields are year, minute, day, hour, minute, second: 14:07:09 on 5 March 2024 gives 2024 07
// 05 02 07 09. The month is absent and 02 may be morning or afternoon, so stamps neither sort by
// time nor identify a moment.
TEST(UpdateTimeStamp, MinutesWhereTheMonthWouldBeAndTheTwelveHourClock) {
    struct Case {
        int year, month, day, hour, minute, second;
        const char* stamp;
    };
    const Case cases[] = {
        {2024, 3, 5, 14, 7, 9, "20240705020709"},
        {2024, 12, 31, 0, 59, 58, "20245931125958"},  // midnight is 12
        {2025, 1, 1, 12, 0, 0, "20250001120000"},     // noon is 12
        {2025, 6, 15, 23, 30, 1, "20253015113001"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so 2024 and 3 in the table become 124
        // and 2.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(AppUpdateAndDownloader::TimeStamp(t), c.stamp);
    }
}

TEST(UpdateChecksums, Md5OfTextAndFiles) {
    EXPECT_EQ(Util::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Util::md5("a"), kA);
    EXPECT_EQ(Util::md5("\xe4\xb8\xad"), "aed1dfbc31703955e64806b799b67645") << "the UTF-8 bytes";
    test::TempDir dir;
    // The length, 3145745 bytes, is odd, so reading it through a buffer of even size ends with a
    // partly filled one.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The i / 4096 term shifts the pattern in each 4096-byte block, so neighbouring blocks differ
    // and reading one twice or out of order would change the digest.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
    EXPECT_EQ(Util::md5file(dir.Write("big.bin", big)), Util::md5(big)) << "across read buffers";
    EXPECT_EQ(Util::md5file(dir.Write("empty.bin", "")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_THROW(Util::md5file(dir.Path() + "/missing.bin"), std::runtime_error) << "callers check existence first";
    engine::LogCapture log;
    // The two failures are reported differently: a missing file throws, while a failed read logs
    // an error and returns "", which equals no real digest. An empty file, by contrast, has a full
    // digest.
    EXPECT_EQ(Util::md5file(dir.Path()), "") << "a directory opens but cannot be read";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "md5file() fail, error:"));
}

}  // namespace
}  // namespace lumo
