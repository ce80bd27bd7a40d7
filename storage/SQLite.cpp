/*
 * Keeps keys and values as text in SQLite tables, behind one store made on first use. Calls on a
 * table first ask Usable, then run Create, because a statement naming a table that does not exist
 * fails to prepare, and then run their own statement. Each run is a Query, which takes its
 * statement from the cache in m_statements, binds, steps once and resets. Typed setters write
 * through the string SetValue, and typed getters interpret what ReadText finds.
 */
#include "storage/SQLite.h"

#include <limits>
#include <stdexcept>
#include <type_traits>

#include <sqlite3.h>

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "storage/NumberText.h"

namespace lumo {
namespace {

const engine::LogTag kLog{"SQLite>>> "};

// "name" with every " doubled: the name can only ever be a name.
std::string Quoted(const std::string& table) {
    std::string out = "\"";
    for (char c : table) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The table name is built into the text because SQLite cannot bind an identifier as a parameter.
// The case numbers must agree with the values of Statement. Any value without a case gets the
// statement that deletes every row, so a new Statement needs its own case before the default.
std::string StatementText(const std::string& table, int which) {
    std::string t = Quoted(table);
    switch (which) {
        // The key column has no UNIQUE constraint; SetValue keeps keys single by checking before
        // it inserts.
        case 0: return "CREATE TABLE IF NOT EXISTS " + t + " (id INTEGER PRIMARY KEY, key TEXT, value TEXT);";
        case 1: return "SELECT COUNT(id) as c FROM " + t + " WHERE key = ?";
        case 2: return "Update " + t + " SET value = ? where key = ?";
        case 3: return "INSERT INTO " + t + " (key, value) VALUES (?,?);";
        case 4: return "SELECT value FROM " + t + " WHERE key = ?";
        case 5: return "DELETE FROM " + t + " WHERE key=?";
        default: return "DELETE FROM " + t;
    }
}

[[noreturn]] void NotA(const char* type, const std::string& table, const std::string& key,
                       const std::optional<std::string>& text) {
    std::string what = text ? "\"" + *text + "\" is not " + type : std::string("a NULL value is not ") + type;
    throw std::invalid_argument("SQLite>>> " + table + "   Key:" + key + ": " + what);
}

// Limiting the parse to T's range makes the final cast lossless: "2147483648" throws for int32_t
// and passes for int64_t. NotA does not return, so v holds a number after the check.
template <class T>
T ParseInteger(const char* type, const std::string& table, const std::string& key, const std::optional<std::string>& text) {
    std::optional<int64_t> v;
    if (text) v = ParseWhole(*text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    if (!v) NotA(type, table, key, text);
    return static_cast<T>(*v);
}

template <class T>
T ParseReal(const char* type, const std::string& table, const std::string& key, const std::optional<std::string>& text) {
    std::optional<T> v;
    if (text) {
        if constexpr (std::is_same_v<T, float>) v = ParseFloat(*text);
        else v = ParseDouble(*text);
    }
    if (!v) NotA(type, table, key, text);
    return *v;
}

}  // namespace

// An instance made while no world is current stays closed, and later calls return it as it is
// until Open is called on it. It also gets no end observer.
SQLite* SQLite::Instance() {
    if (!_instance) {
        _instance = std::make_unique<SQLite>();
        _instance->Open();
        // The store is the world's: its file lies in that world's writable directory,
        // so it closes when the world ends, and a later world opens its own.
        if (engine::World* world = engine::World::Current()) {
            static unsigned long long s_made = 0;
            _instance->m_made = ++s_made;
            // The observer keeps its own copy of the number, so the end of an older world cannot
            // close a store made after it.
            world->AddEndObserver([mine = s_made] {
                if (_instance && _instance->m_made == mine) _instance.reset();
            });
        }
    }
    return _instance.get();
}

SQLite::~SQLite() { CloseDB(); }

void SQLite::Open() {
    engine::World* world = engine::World::Current();
    if (!world) {
        kLog.Error("open db: no writable data directory yet");
        return;
    }
    Open(world->Dirs().writableDir + "/data.db");
}

void SQLite::Open(const std::string& path) {
    // Closing first also drops the cached statements, which belong to the old connection. If the
    // open then fails, _db stays null and Usable turns calls away.
    CloseDB();
    kLog.Info("open db" + path);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        kLog.Error("cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        // A failed open can still hand back a handle that must be closed, and its error message
        // has to be read before that. Closing null does nothing.
        sqlite3_close(db);
        return;
    }
    _db = db;
}

void SQLite::Finalize() {
    // Slots never prepared are null, which sqlite3_finalize ignores.
    for (auto& [table, s] : m_statements)
        for (sqlite3_stmt* stmt : s.stmt) sqlite3_finalize(stmt);
    m_statements.clear();
}

void SQLite::CloseDB() {
    if (!_db) return;
    // Statements go first; sqlite3_close_v2 would otherwise keep the connection alive until the
    // last one is finalised.
    Finalize();
    sqlite3_close_v2(_db);
    _db = nullptr;
}

bool SQLite::Usable(const std::string& table) {
    if (!_db) {
        kLog.Error("the database is not open: " + table + " untouched");
        return false;
    }
    // SQLite reads a statement only up to its first NUL, so such a name would cut the SQL short.
    if (table.empty() || table.find('\0') != std::string::npos) {
        kLog.Error("refused table name \"" + table + "\": empty or holding a NUL byte");
        return false;
    }
    return true;
}

sqlite3_stmt* SQLite::Prepare(const std::string& table, Statement which) {
    // A reference into the cache, so preparing fills the slot itself. After a failure the slot is
    // null again and the next call retries.
    sqlite3_stmt*& stmt = m_statements[table].stmt[which];
    if (stmt) return stmt;
    std::string sql = StatementText(table, which);
    if (sqlite3_prepare_v3(_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK) {
        kLog.Error(std::string(sqlite3_errmsg(_db)) + " in: " + sql);
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    return stmt;
}

// One run of a prepared statement, its text parameters bound in order; reset
// when it goes out of scope so the next run starts clean.
class SQLite::Query {
public:
    // SQLITE_STATIC means SQLite does not copy the texts, so the strings behind params must
    // outlive the Query. Binding positions start at 1.
    Query(SQLite& store, const std::string& table, Statement which, std::initializer_list<const std::string*> params)
        : m_stmt(store.Prepare(table, which)) {
        if (!m_stmt) return;
        int i = 0;
        for (const std::string* p : params)
            sqlite3_bind_text(m_stmt, ++i, p->data(), static_cast<int>(p->size()), SQLITE_STATIC);
        m_rc = sqlite3_step(m_stmt);
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE) kLog.Error(sqlite3_errmsg(store._db));
    }
    ~Query() {
        // A statement that was stepped must be reset before it can be bound again. Because
        // statements are shared through the cache, two Query objects for the same table and
        // statement must not overlap.
        if (m_stmt) sqlite3_reset(m_stmt);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool Row() const { return m_rc == SQLITE_ROW; }
    sqlite3_stmt* Stmt() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
    // Starts as an error so that Row() is false when preparing failed.
    int m_rc = SQLITE_ERROR;
};

void SQLite::Create(const std::string& table) { Query q(*this, table, kCreate, {}); }

bool SQLite::Contains(const std::string& table, const std::string& key) {
    Query q(*this, table, kCount, {&key});
    return q.Row() && sqlite3_column_int64(q.Stmt(), 0) > 0;
}

// Gives three outcomes: not found, found with text, and found without a value. The last covers a
// stored NULL as well as a select that yields no row after the count succeeded.
SQLite::Read SQLite::ReadText(const std::string& table, const std::string& key) {
    Read read;
    if (!Usable(table)) return read;
    Create(table);
    if (!Contains(table, key)) return read;
    read.found = true;
    Query q(*this, table, kSelect, {&key});
    if (!q.Row()) return read;
    if (sqlite3_column_type(q.Stmt(), 0) == SQLITE_NULL) {
        engine::Log::Error("SQLITE>>" + table + "   Key:" + key + "   是Null数据");
        return read;
    }
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.Stmt(), 0));
    // The length comes from SQLite, so a value holding NUL bytes is kept whole. The copy is needed
    // because the column's memory is no longer valid once q resets the statement.
    read.value = std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(q.Stmt(), 0)));
    return read;
}

void SQLite::CreateTable(const std::string& table) {
    if (Usable(table)) Create(table);
}

// Removes the rows and leaves an empty table behind.
void SQLite::DeleteTable(const std::string& table) {
    if (!Usable(table)) return;
    Create(table);
    Query q(*this, table, kDeleteAll, {});
}

bool SQLite::ContainKey(const std::string& table, const std::string& key) {
    if (!Usable(table)) return false;
    Create(table);
    return Contains(table, key);
}

void SQLite::SetValue(const std::string& table, const std::string& key, const std::string& value) {
    if (!Usable(table)) return;
    Create(table);
    // Parameters follow the order of the placeholders: the update takes the value first, the
    // insert the key first.
    if (Contains(table, key)) Query q(*this, table, kUpdate, {&value, &key});
    else Query q(*this, table, kInsert, {&key, &value});
}

// Without this overload a string literal would choose the bool one, as pointer to bool is a
// standard conversion and outranks building a std::string. Null is stored as empty text.
void SQLite::SetValue(const std::string& table, const std::string& key, const char* value) {
    SetValue(table, key, std::string(value ? value : ""));
}
void SQLite::SetValue(const std::string& table, const std::string& key, int32_t value) {
    SetValue(table, key, std::to_string(value));
}
void SQLite::SetValue(const std::string& table, const std::string& key, int64_t value) {
    SetValue(table, key, std::to_string(value));
}
void SQLite::SetValue(const std::string& table, const std::string& key, float value) {
    SetValue(table, key, FloatText(value));
}
void SQLite::SetValue(const std::string& table, const std::string& key, double value) {
    SetValue(table, key, DoubleText(value));
}
void SQLite::SetValue(const std::string& table, const std::string& key, bool value) {
    SetValue(table, key, std::string(value ? "1" : "0"));
}

std::optional<std::string> SQLite::GetValue(const std::string& table, const std::string& key,
                                            const std::optional<std::string>& defaultValue) {
    Read r = ReadText(table, key);
    // A stored NULL answers null, not the default. The default is for an absent key, a closed
    // database or a refused table name.
    return r.found ? r.value : defaultValue;
}

std::optional<std::string> SQLite::GetValue(const std::string& table, const std::string& key, const char* defaultValue) {
    return GetValue(table, key, defaultValue ? std::optional<std::string>(defaultValue) : std::nullopt);
}

// A key that is absent answers the default itself, exactly as given.
int32_t SQLite::GetValue(const std::string& table, const std::string& key, int32_t defaultValue) {
    // Stored text that is no int32_t throws std::invalid_argument instead of falling back to the
    // default: "12" gives 12, while "1.5" or a NULL throws.
    Read r = ReadText(table, key);
    return r.found ? ParseInteger<int32_t>("an int", table, key, r.value) : defaultValue;
}
int64_t SQLite::GetValue(const std::string& table, const std::string& key, int64_t defaultValue) {
    Read r = ReadText(table, key);
    return r.found ? ParseInteger<int64_t>("a long", table, key, r.value) : defaultValue;
}
float SQLite::GetValue(const std::string& table, const std::string& key, float defaultValue) {
    Read r = ReadText(table, key);
    return r.found ? ParseReal<float>("a float", table, key, r.value) : defaultValue;
}
double SQLite::GetValue(const std::string& table, const std::string& key, double defaultValue) {
    Read r = ReadText(table, key);
    return r.found ? ParseReal<double>("a double", table, key, r.value) : defaultValue;
}
bool SQLite::GetValue(const std::string& table, const std::string& key, bool defaultValue) {
    Read r = ReadText(table, key);
    // Never throws: whatever is stored other than exactly "1", a NULL included, reads as false.
    return r.found ? r.value == "1" : defaultValue;
}

void SQLite::Delete(const std::string& table, const std::string& key) {
    if (!Usable(table)) return;
    Create(table);
    Query q(*this, table, kDelete, {&key});
}

// Seven digits store 0.1f as "0.1", but can lose the last digits of larger values: 16777216
// becomes "1.677722E+07" and reads back as 16777220.
std::string SQLite::FloatText(float value) { return RealText(value, 7); }
std::string SQLite::DoubleText(double value) { return RealText(value, 15); }

}  // namespace lumo
