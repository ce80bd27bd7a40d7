// 10,000 SQLite.SetValue beside the same statements run straight through SQLite,
// prepared once (CREATE TABLE IF NOT EXISTS, the COUNT, then UPDATE or INSERT).
// Both write to a database in memory-backed files (LUMO_BENCH_DIR, /dev/shm by
// default), so the disk's sync time does not hide the shell's own cost.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "engine/core/Log.h"
#include "storage/SQLite.h"

namespace {

// With 500 distinct keys, the first pass makes 500 inserts and 9,500 updates. The database stays
// open between iterations, so later passes only update.
constexpr int kWrites = 10000;

// Removes what an earlier run left behind; a missing file is no error for remove. The journal goes
// too, because SQLite could roll a stale one back into the new database of the same name.
std::string FreshPath(const char* name) {
    const char* base = std::getenv("LUMO_BENCH_DIR");
    std::filesystem::path dir = base ? base : "/dev/shm";
    std::filesystem::path p = dir / (std::string("lumo-bench-") + name + ".db");
    std::filesystem::remove(p);
    std::filesystem::remove(p.string() + "-journal");
    return p.string();
}

// Built before the timed loop so that making the keys costs neither case anything. Index 0 and
// index 500 both give "key0", which is what turns later writes into updates.
std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int i = 0; i < kWrites; ++i) keys.push_back("key" + std::to_string(i % 500));
    return keys;
}

void BM_SetValue10k(benchmark::State& state) {
    lumo::engine::Log::SetConsole(false);
    std::string path = FreshPath("store");
    auto keys = Keys();
    lumo::SQLite store;
    store.Open(path);
    for (auto _ : state)
        for (int i = 0; i < kWrites; ++i) store.SetValue("mainapp", keys[static_cast<size_t>(i)], std::to_string(i));
    store.CloseDB();
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_SetValue10k)->Unit(benchmark::kMillisecond);

void BM_SqliteDirect10k(benchmark::State& state) {
    std::string path = FreshPath("direct");
    auto keys = Keys();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    auto prepare = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        // The length -1 makes SQLite read up to the terminating null, and the persistent flag
        // tells it the statement will be kept and reused many times.
        sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        return s;
    };
    sqlite3_stmt* create = prepare("CREATE TABLE IF NOT EXISTS mainapp (id INTEGER PRIMARY KEY, key TEXT, value TEXT);");
    // The table has to exist before the next three statements are prepared, since SQLite resolves
    // table names while compiling.
    sqlite3_step(create);
    sqlite3_reset(create);
    sqlite3_stmt* count = prepare("SELECT COUNT(id) as c FROM mainapp WHERE key = ?");
    sqlite3_stmt* update = prepare("Update mainapp SET value = ? where key = ?");
    sqlite3_stmt* insert = prepare("INSERT INTO mainapp (key, value) VALUES (?,?);");
    for (auto _ : state) {
        for (int i = 0; i < kWrites; ++i) {
            const std::string& key = keys[static_cast<size_t>(i)];
            std::string value = std::to_string(i);
            sqlite3_step(create);
            sqlite3_reset(create);
            // SQLITE_STATIC makes SQLite keep the pointer without copying, so key and value must
            // stay alive until the steps below are done. Each turn binds again before stepping.
            sqlite3_bind_text(count, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            bool found = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int64(count, 0) > 0;
            // Ends the read before the write starts; a statement that is still stepping also
            // refuses new bindings on the next turn.
            sqlite3_reset(count);
            sqlite3_stmt* write = found ? update : insert;
            // The two statements take their parameters in opposite order. At i = 0 the insert gets
            // ("key0", "0"); at i = 500 the update gets ("500", "key0").
            const std::string* first = found ? &value : &key;
            const std::string* second = found ? &key : &value;
            sqlite3_bind_text(write, 1, first->data(), static_cast<int>(first->size()), SQLITE_STATIC);
            sqlite3_bind_text(write, 2, second->data(), static_cast<int>(second->size()), SQLITE_STATIC);
            sqlite3_step(write);
            sqlite3_reset(write);
        }
    }
    // Statements are finalized first because sqlite3_close refuses to close a connection that
    // still has some.
    for (sqlite3_stmt* s : {create, count, update, insert}) sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_SqliteDirect10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
