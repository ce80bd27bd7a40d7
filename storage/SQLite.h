// SQLite: the app's persistent key-value store, named tables of string keys and
// string values in one SQLite 3 file, data.db in the writable data directory.
// Typed values are kept as text: ints and longs as signed decimals, floats and
// doubles in the general numeric form with 7 and 15 significant digits, booleans
// as "1" and "0" (any other text reads false).
//
// Guarantees:
// - A table name is always quoted as an identifier, so no name from a script can
//   change what a statement does; an empty name is refused. Keys and values are
//   bound parameters.
// - Each write is its own transaction with SQLite's default durability: a value
//   set is on disk when SetValue returns, and a kill leaves the old or the new one.
// - When the file could not be opened, or after CloseDB, every operation writes an
//   error line and does nothing: GetValue answers its default, ContainKey false.
// Main thread only; every statement runs to completion before the call returns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/EngineObject.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumo {

class SQLite : public engine::EngineObject {
public:
    // The store of the current world, created with its database opened on first use;
    // it is closed and dropped when that world ends (a script's handle then reads nil).
    static SQLite* Instance();
    static inline std::unique_ptr<SQLite> _instance;

    SQLite() = default;
    ~SQLite() override;

    // Opens {writable data directory}/data.db (closing what was open).
    void Open();
    // Opens the database file at `path`.
    void Open(const std::string& path);
    bool IsOpen() const { return _db != nullptr; }

    void CreateTable(const std::string& table);
    // Removes every row; the table stays.
    void DeleteTable(const std::string& table);

    void SetValue(const std::string& table, const std::string& key, const std::string& value);
    void SetValue(const std::string& table, const std::string& key, const char* value);
    void SetValue(const std::string& table, const std::string& key, int32_t value);
    void SetValue(const std::string& table, const std::string& key, int64_t value);
    void SetValue(const std::string& table, const std::string& key, float value);
    void SetValue(const std::string& table, const std::string& key, double value);
    void SetValue(const std::string& table, const std::string& key, bool value);

    // The stored text, or the default when the key is absent; null for a NULL value
    // (with an error line).
    std::optional<std::string> GetValue(const std::string& table, const std::string& key,
                                        const std::optional<std::string>& defaultValue);
    std::optional<std::string> GetValue(const std::string& table, const std::string& key, const char* defaultValue);
    // Typed reads throw std::invalid_argument when the stored text is not a number
    // of that type (a NULL value included). A bool is true exactly for "1".
    int32_t GetValue(const std::string& table, const std::string& key, int32_t defaultValue);
    int64_t GetValue(const std::string& table, const std::string& key, int64_t defaultValue);
    float GetValue(const std::string& table, const std::string& key, float defaultValue);
    double GetValue(const std::string& table, const std::string& key, double defaultValue);
    bool GetValue(const std::string& table, const std::string& key, bool defaultValue);

    bool ContainKey(const std::string& table, const std::string& key);
    void Delete(const std::string& table, const std::string& key);
    void CloseDB();

    // The stored text forms.
    static std::string FloatText(float value);
    static std::string DoubleText(double value);

private:
    enum Statement { kCreate, kCount, kUpdate, kInsert, kSelect, kDelete, kDeleteAll, kStatements };
    struct TableStatements {
        sqlite3_stmt* stmt[kStatements] = {};
    };
    struct Read {
        bool found = false;
        std::optional<std::string> value;
    };

    class Query;

    // Whether an operation on `table` may run: the store is open and the name is
    // not refused; writes the error line when not.
    bool Usable(const std::string& table);
    // The statement of `table`, prepared once; null (logged) when preparing fails.
    sqlite3_stmt* Prepare(const std::string& table, Statement which);
    // The steps of the operations, once Usable said yes.
    void Create(const std::string& table);
    bool Contains(const std::string& table, const std::string& key);
    Read ReadText(const std::string& table, const std::string& key);
    void Finalize();

    sqlite3* _db = nullptr;
    unsigned long long m_made = 0;  // which Instance() made it (0: not one)
    std::map<std::string, TableStatements> m_statements;
};

}  // namespace lumo
