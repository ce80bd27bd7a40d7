/*
 * Tests the SQLite key and value store on a database file in a temporary directory. Most tests
 * write through the store and read back through it, while RawDb opens the same file on its own
 * connection to check the rows and schema or to plant data the store would not write. The last two
 * tests go through the shared instance instead, so they first point a world at a writable
 * directory and drop any instance left open. LogCapture holds the error lines that refused or
 * failed calls leave.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>
#include <lua.hpp>
#include <sqlite3.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/lua/EngineClasses.h"
#include "engine/lua/LuaState.h"
#include "storage/SQLite.h"
#include "storage/StorageApi.h"
#include "tests/support/TempDir.h"

namespace lumo {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// The file as another program sees it.
class RawDb {
public:
    // A separate connection sees only what has been committed to the file, so a value found here
    // has left the store's own connection.
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    // The first column of every row, "NULL" for a null.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        // A statement that fails to prepare leaves s null; the check skips the loop, and
        // finalizing null does nothing.
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            // The text pointer is valid only until the next step or finalize, so the bytes are
            // copied here. SQLite gives a null pointer for a NULL column.
            out.push_back(t ? t : "NULL");
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { store.Open(path); }
    // Gives `world` a writable directory below the test's, where the store's instance opens.
    void UseWritable(engine::World& world, const std::string& writable) {
        engine::Directories dirs;
        dirs.SetPackage(dir / "pkg");
        dirs.writableDir = dir / writable;
        ASSERT_TRUE(world.SetDirectories(dirs));
        // The instance is static and may still be open on another directory. Dropping it makes the
        // next Instance() call open its file under the directories just set.
        SQLite::_instance.reset();
    }

    // Declaration order matters: path is built from dir, and store, declared last, is destroyed
    // first, while the directory object still exists.
    test::TempDir dir;
    std::string path = dir / "data.db";
    SQLite store;
};

TEST_F(StoreTest, TypedValuesAreKeptAsText) {
    struct Case {
        const char* name;
        std::function<void(SQLite&)> set;
        const char* text;
    };
    // Floats keep 7 significant digits and doubles 15, so 3.14159265f is stored as 3.141593 and
    // 1.0 / 3 as fifteen threes after the point. Large and small floats take an exponent of at
    // least two digits, as in 1E+07.
    const std::vector<Case> cases = {
        {"int", [](SQLite& s) { s.SetValue("t", "k", int32_t{-5}); }, "-5"},
        {"long", [](SQLite& s) { s.SetValue("t", "k", int64_t{-9000000000}); }, "-9000000000"},
        {"float large", [](SQLite& s) { s.SetValue("t", "k", 1e7f); }, "1E+07"},
        {"float 7 digits", [](SQLite& s) { s.SetValue("t", "k", 3.14159265f); }, "3.141593"},
        {"float small", [](SQLite& s) { s.SetValue("t", "k", 0.00001f); }, "1E-05"},
        {"double", [](SQLite& s) { s.SetValue("t", "k", 0.1); }, "0.1"},
        {"double 15 digits", [](SQLite& s) { s.SetValue("t", "k", 1.0 / 3); }, "0.333333333333333"},
        {"double not a number", [](SQLite& s) { s.SetValue("t", "k", std::nan("")); }, "NaN"},
        {"true", [](SQLite& s) { s.SetValue("t", "k", true); }, "1"},
        {"false", [](SQLite& s) { s.SetValue("t", "k", false); }, "0"},
        {"string", [](SQLite& s) { s.SetValue("t", "k", "plain text"); }, "plain text"},
    };
    for (const Case& c : cases) {
        c.set(store);
        // The string default selects the text form of GetValue, which shows the stored text
        // unparsed. Each row writes the same key and so replaces the row before.
        EXPECT_EQ(store.GetValue("t", "k", "absent"), c.text) << c.name;
    }
    // Each reads back as its type.
    store.SetValue("t", "f", 1e7f);
    EXPECT_EQ(store.GetValue("t", "f", 0.0f), 1e7f);
    store.SetValue("t", "d", 0.1);
    EXPECT_EQ(store.GetValue("t", "d", 0.0), 0.1);
    store.SetValue("t", "l", int64_t{-9000000000});
    EXPECT_EQ(store.GetValue("t", "l", int64_t{0}), -9000000000);
    store.SetValue("t", "b", true);
    EXPECT_TRUE(store.GetValue("t", "b", false));
}

TEST_F(StoreTest, ReadingStoredTextsAsTypes) {
    struct Case {
        const char* text;
        std::function<void(SQLite&)> read;  // throws when the text is not of the type
        bool raises;
    };
    // The type of the default selects the conversion. The expected values that are compared differ
    // from the default of 0, so a match must come from the stored text; in the raising rows the
    // comparison is never reached.
    auto isInt = [](int32_t want) { return [want](SQLite& s) { EXPECT_EQ(s.GetValue("t", "k", int32_t{0}), want); }; };
    auto isFloat = [](float want) { return [want](SQLite& s) { EXPECT_EQ(s.GetValue("t", "k", 0.0f), want); }; };
    // The default is the opposite of the wanted value, so falling back to it would fail the test.
    auto isBool = [](bool want) { return [want](SQLite& s) { EXPECT_EQ(s.GetValue("t", "k", !want), want); }; };
    // Spaces around a number and a leading plus are accepted. 2147483648 is one above the int32
    // maximum and raises there, yet reads as int64; 1e39 is beyond the float range of about
    // 3.4e38. A bool never raises here: "1" is true, and other text, even "true", is false.
    const std::vector<Case> cases = {
        {"42", isInt(42), false},
        {" -7 ", isInt(-7), false},
        {"+3", isInt(3), false},
        {"word", isInt(0), true},
        {"1.5", isInt(0), true},
        {"", isInt(0), true},
        {"2147483648", isInt(0), true},
        {"2147483648", [](SQLite& s) { EXPECT_EQ(s.GetValue("t", "k", int64_t{0}), 2147483648); }, false},
        {"1E+07", isFloat(1e7f), false},
        {".5", isFloat(0.5f), false},
        {"0x10", isFloat(0), true},
        {"1e39", isFloat(0), true},
        {"Infinity", isFloat(INFINITY), false},
        {"nan", isFloat(0), true},
        {"1", isBool(true), false},
        {"true", isBool(false), false},
        {"0", isBool(false), false},
    };
    for (const Case& c : cases) {
        store.SetValue("t", "k", std::string(c.text));
        if (c.raises) EXPECT_THROW(c.read(store), std::invalid_argument) << c.text;
        else EXPECT_NO_THROW(c.read(store)) << c.text;
    }
}

TEST_F(StoreTest, AbsentKeysAnswerTheDefaultAsGiven) {
    // The default must not pass through the stored text format: at 15 digits 0.30000000000000004
    // would come back as 0.3.
    EXPECT_EQ(store.GetValue("never", "k", 0.30000000000000004), 0.30000000000000004);
    EXPECT_EQ(store.GetValue("never", "k", 1.2345678f), 1.2345678f);
    EXPECT_EQ(store.GetValue("never", "k", std::optional<std::string>()), std::nullopt);
    EXPECT_FALSE(store.ContainKey("never", "k"));
    RawDb raw(path);
    EXPECT_EQ(raw.Column("SELECT name FROM sqlite_master"), std::vector<std::string>{"never"}) << "made on demand";
    store.SetValue("t", "a", 1);
    store.SetValue("t", "b", 2);
    store.Delete("t", "a");
    EXPECT_FALSE(store.ContainKey("t", "a"));
    EXPECT_TRUE(store.ContainKey("t", "b"));
    // DeleteTable removes the rows but keeps the table: the read falls back to 9, while
    // sqlite_master still lists t.
    store.DeleteTable("t");
    EXPECT_EQ(store.GetValue("t", "b", 9), 9);
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM sqlite_master WHERE name = 't'"), std::vector<std::string>{"1"});
}

TEST_F(StoreTest, ASecondWriteReplacesTheOneRow) {
    store.SetValue("mainapp", "nextApp", "balloons");
    store.SetValue("mainapp", "nextApp", "puzzle");
    EXPECT_TRUE(store.ContainKey("mainapp", "nextApp"));
    EXPECT_EQ(store.GetValue("mainapp", "nextApp", ""), "puzzle");
    RawDb raw(path);
    // The key column has no UNIQUE constraint, so SQLite itself would accept a second row for the
    // key. One value in the result shows that SetValue keeps to a single row.
    EXPECT_EQ(raw.Column("SELECT value FROM mainapp WHERE key = 'nextApp'"), std::vector<std::string>{"puzzle"});
    // sqlite_master keeps the column text as it was written, so this pins the exact schema and the
    // quoted table name.
    EXPECT_EQ(raw.Column("SELECT sql FROM sqlite_master WHERE name = 'mainapp'"),
              std::vector<std::string>{"CREATE TABLE \"mainapp\" (id INTEGER PRIMARY KEY, key TEXT, value TEXT)"});
}

TEST_F(StoreTest, ANullValueWritesTheErrorLine) {
    store.CreateTable("t");
    // The temporary RawDb closes at the end of this statement, so the row is in the file before
    // the store reads it.
    RawDb(path).Exec("INSERT INTO t (key, value) VALUES ('k', NULL)");
    LogCapture log;
    // A key whose value is NULL counts as present, so the result is null and not the fallback.
    // Read as an int it raises, and read as a bool it is false even though the default is true.
    EXPECT_EQ(store.GetValue("t", "k", "fallback"), std::nullopt);
    EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"SQLITE>>t   Key:k   是Null数据"});
    EXPECT_THROW(store.GetValue("t", "k", int32_t{1}), std::invalid_argument);
    EXPECT_FALSE(store.GetValue("t", "k", true));
}

TEST_F(StoreTest, HostileTableNamesStayNames) {
    store.SetValue("mainapp", "coins", 12);
    // In SQL a double quote inside a quoted name has to be doubled, so a"b is written "a""b". Any
    // name that ended its quotes early would run its remainder as SQL. Table names ignore case in
    // SQLite, so MAINAPP" would reach mainapp if its last character were lost.
    const std::vector<std::string> names = {
        "t; DROP TABLE mainapp; --",
        "a\"b",
        "x\" (id); DROP TABLE mainapp; --",
        "MAINAPP\"",
        "'mainapp'",
    };
    for (const std::string& name : names) {
        store.SetValue(name, "k", name);
        EXPECT_EQ(store.GetValue(name, "k", ""), name) << name;
        EXPECT_TRUE(store.ContainKey(name, "k")) << name;
        store.Delete(name, "k");
        store.DeleteTable(name);
    }
    EXPECT_EQ(store.GetValue("mainapp", "coins", 0), 12);
    RawDb raw(path);
    EXPECT_EQ(raw.Column("SELECT value FROM mainapp"), std::vector<std::string>{"12"});
    auto tables = raw.Column("SELECT name FROM sqlite_master ORDER BY name");
    // The names are compared unchanged with what SQLite recorded. They are still listed after
    // DeleteTable because it leaves the empty table behind.
    for (const std::string& name : names) EXPECT_NE(std::find(tables.begin(), tables.end(), name), tables.end()) << name;
}

TEST_F(StoreTest, RefusedNamesAndAClosedStoreDoNothingWithAnErrorLine) {
    LogCapture log;
    store.SetValue("", "k", "v");
    EXPECT_EQ(store.GetValue("", "k", 3), 3);
    // The explicit length keeps the zero byte inside the name; built from the literal alone, the
    // string would end after "a".
    EXPECT_FALSE(store.ContainKey(std::string("a\0b", 3), "k"));
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 3u) << "one line each";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "refused table name"));

    store.SetValue("t", "k", "kept");
    store.CloseDB();
    // Cleared so that the three refusals above do not count towards the seven calls below, each of
    // which writes one line.
    log.Clear();
    store.SetValue("t", "k", "lost");
    store.CreateTable("u");
    store.Delete("t", "k");
    store.DeleteTable("t");
    EXPECT_EQ(store.GetValue("t", "k", "default"), "default");
    EXPECT_EQ(store.GetValue("t", "k", 4.5), 4.5);
    EXPECT_FALSE(store.ContainKey("t", "k"));
    EXPECT_EQ(log.Lines(LogLevel::Error).size(), 7u);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "SQLite>>> the database is not open"));
    SQLite reopened;
    reopened.Open(path);
    // A second store on the same file shows that the write after closing changed nothing: the
    // value is "kept", not "lost".
    EXPECT_EQ(reopened.GetValue("t", "k", ""), "kept");

    SQLite unopenable;
    // SQLite can create a missing file but not its parent directories, so this open fails and
    // reads answer their default.
    unopenable.Open(dir / "no/such/dir/data.db");
    EXPECT_FALSE(unopenable.IsOpen());
    EXPECT_EQ(unopenable.GetValue("t", "k", 2), 2);
}

TEST_F(StoreTest, AFileMadeByTheUnquotedStatementsKeepsWorking) {
    // The store lets go of the file first, and the inner block closes the raw connection before
    // the store opens it again.
    store.CloseDB();
    {
        RawDb raw(path);
        raw.Exec("CREATE TABLE IF NOT EXISTS mainapp (id INTEGER PRIMARY KEY, key TEXT, value TEXT);");
        raw.Exec("INSERT INTO mainapp (key, value) VALUES ('level','7');");
    }
    store.Open(path);
    EXPECT_EQ(store.GetValue("mainapp", "level", 0), 7);
    store.SetValue("mainapp", "level", 8);
    RawDb raw(path);
    EXPECT_EQ(raw.Column("SELECT value FROM mainapp"), std::vector<std::string>{"8"});
    // A count of 1 shows that the store took over the existing mainapp instead of adding a second
    // table for its quoted name.
    EXPECT_EQ(raw.Column("SELECT COUNT(*) FROM sqlite_master"), std::vector<std::string>{"1"});
}

TEST_F(StoreTest, TheInstanceOpensDataDbInTheWritableDirectory) {
    engine::World world;
    UseWritable(world, "writable");
    // The capture starts before the first Instance() call, since that is the call that opens the
    // file and logs its path.
    LogCapture log;
    SQLite::Instance()->SetValue("mainapp", "runs", 1);
    EXPECT_TRUE(log.Contains(LogLevel::Log, "SQLite>>> open db" + dir / "writable/data.db"));
    EXPECT_EQ(SQLite::Instance(), SQLite::Instance());
    // Dropping the instance forces the next call to open the file afresh, so the 1 read below
    // comes from disk.
    SQLite::_instance.reset();
    EXPECT_EQ(SQLite::Instance()->GetValue("mainapp", "runs", 0), 1) << "kept across a reopen";
    // The static instance would outlive this test's world and directory, so it is dropped here.
    SQLite::_instance.reset();
}

TEST_F(StoreTest, ScriptsChooseTheFormByTheValue) {
    engine::World world;
    UseWritable(world, "w");
    engine::DeclareEngineClasses();
    DeclareStorageApi();
    engine::LuaState lua;
    lua.BindClasses(engine::ClassRegistry::Global());
    // A whole number is stored without a fraction, so 2^40 gives 1099511627776 even where Lua
    // makes it a float. The sum is -3 + 0.1 + 2.5 = -0.4, the last term being the default of a
    // missing key. In asBool, "1" reads as true and "text" as false despite its true default. The
    // doubled backslashes leave the escapes to Lua, so the bytes value holds a real zero byte.
    ASSERT_TRUE(lua.DoString(
        "local db = SQLite.Instance\n"
        "db:SetValue('t', 's', 'text')\n"
        "db:SetValue('t', 'yes', true)\n"
        "db:SetValue('t', 'whole', -3)\n"
        "db:SetValue('t', 'big', 2^40)\n"
        "db:SetValue('t', 'frac', 0.1)\n"
        "db:SetValue('t', 'bytes', 'a\\0b')\n"
        "texts = {}\n"
        "for _, k in ipairs({'s', 'yes', 'whole', 'big', 'frac'}) do texts[#texts + 1] = db:GetValue('t', k) end\n"
        "texts = table.concat(texts, '|')\n"
        "asNumber = db:GetValue('t', 'whole', 0) + db:GetValue('t', 'frac', 0) + db:GetValue('t', 'none', 2.5)\n"
        "asBool = tostring(db:GetValue('t', 'yes', false)) .. tostring(db:GetValue('t', 's', true))\n"
        "missing = tostring(db:GetValue('t', 'none')) .. db:GetValue('t', 'none', 'd')\n"
        "bytesKept = db:GetValue('t', 'bytes') == 'a\\0b'\n"
        "local ok, e = pcall(db.GetValue, db, 't', 's', 1)\n"
        "parseError = e\n"
        "ok, e = pcall(db.SetValue, db, 't', 'k', {})\n"
        "argError = e\n"
        "rows = CSV.Decode('a,b\\r\\nc')\n"
        "csv = #rows .. rows[1][2] .. rows[2][1] .. tostring(CSV.Decode(nil))\n",
        "=test"));
    auto global = [&](const char* name) {
        // Lua's own tostring is called because lua_tostring gives null for booleans and nil. The
        // result is copied before the pop, as the pointer may not outlive the stack entry.
        lua_getglobal(lua.L(), "tostring");
        lua_getglobal(lua.L(), name);
        lua_call(lua.L(), 1, 1);
        std::string s = lua_tostring(lua.L(), -1);
        lua_pop(lua.L(), 1);
        return s;
    };
    EXPECT_EQ(global("texts"), "text|1|-3|1099511627776|0.1");
    EXPECT_EQ(global("asNumber"), "-0.4");
    EXPECT_EQ(global("asBool"), "truefalse");
    EXPECT_EQ(global("missing"), "nild");
    EXPECT_EQ(global("bytesKept"), "true");
    // A number default asks for a double, so the message names that type even though the script
    // passed a whole 1.
    EXPECT_NE(global("parseError").find("\"text\" is not a double"), std::string::npos) << global("parseError");
    EXPECT_NE(global("argError").find("string, boolean or number expected"), std::string::npos) << global("argError");
    // Rows and fields count from 1 in Lua: 2 rows, then "b" from rows[1][2], "c" from rows[2][1],
    // and nil for null text.
    EXPECT_EQ(global("csv"), "2bcnil");
    // The script state is closed first, so no Lua value that refers to the instance is left when
    // it is released.
    lua.Dispose();
    SQLite::_instance.reset();
}

}  // namespace
}  // namespace lumo
