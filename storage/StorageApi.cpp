#include "storage/StorageApi.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/lua/ClassDecl.h"
#include "storage/CSV.h"
#include "storage/SQLite.h"

namespace lumo {
namespace {

using engine::ClassDecl;
using engine::Declare;
using engine::Get;
using engine::binder::Guarded;
using engine::binder::Self;

SQLite* Instance() { return SQLite::Instance(); }
void Open(SQLite* self) { self->Open(); }

// A Lua number that is a whole number a long can hold.
bool Integral(lua_Number n) { return std::trunc(n) == n && n >= -9223372036854775808.0 && n < 9223372036854775808.0; }

// SetValue(table, key, value): a string, a boolean, a whole number (long form) or
// any other number (double form).
int SetValue(lua_State* L) {
    return Guarded(L, [L] {
        SQLite* self = Self<SQLite>(L);
        std::string table = Get<std::string>(L, 2), key = Get<std::string>(L, 3);
        switch (lua_type(L, 4)) {
            case LUA_TSTRING: self->SetValue(table, key, Get<std::string>(L, 4)); break;
            case LUA_TBOOLEAN: self->SetValue(table, key, lua_toboolean(L, 4) != 0); break;
            case LUA_TNUMBER: {
                lua_Number n = lua_tonumber(L, 4);
                if (Integral(n)) self->SetValue(table, key, static_cast<int64_t>(n));
                else self->SetValue(table, key, static_cast<double>(n));
                break;
            }
            default: engine::RaiseArgError(L, 4, "string, boolean or number");
        }
        return 0;
    });
}

// GetValue(table, key, default): the default's type chooses the form; a number
// reads through the double form, nil or none through the string form.
int GetValue(lua_State* L) {
    return Guarded(L, [L] {
        SQLite* self = Self<SQLite>(L);
        std::string table = Get<std::string>(L, 2), key = Get<std::string>(L, 3);
        switch (lua_type(L, 4)) {
            case LUA_TBOOLEAN: engine::Push(L, self->GetValue(table, key, lua_toboolean(L, 4) != 0)); break;
            case LUA_TNUMBER: engine::Push(L, self->GetValue(table, key, static_cast<double>(lua_tonumber(L, 4)))); break;
            case LUA_TSTRING: engine::Push(L, self->GetValue(table, key, std::optional<std::string>(Get<std::string>(L, 4)))); break;
            case LUA_TNIL:
            case LUA_TNONE: engine::Push(L, self->GetValue(table, key, std::optional<std::string>())); break;
            default: engine::RaiseArgError(L, 4, "string, boolean, number or nil");
        }
        return 1;
    });
}

std::optional<CSV::Rows> Decode(std::optional<std::string> text) { return CSV::Decode(text); }

}  // namespace

void DeclareStorageApi() {
    Declare<SQLite>("SQLite", "The app's key-value store: named tables of string keys and values in data.db.",
                    [](ClassDecl<SQLite>& d) {
        d.StaticProperty<&Instance>("Instance", "The store, opened on first use.")
            .Method<&Open>("Open", "Opens data.db in the writable data directory again.")
            .Method<&SQLite::CreateTable>("CreateTable", "Creates the table if it does not exist.")
            .Method<&SQLite::DeleteTable>("DeleteTable", "Removes every row of the table; the table stays.")
            .Raw("SetValue", &SetValue, false,
                 "(table, key, value): stores a string, a boolean (\"1\"/\"0\"), a whole number or another number as text.",
                 {"string", "string", "string|boolean|number"}, "")
            .Raw("GetValue", &GetValue, false,
                 "(table, key, default): the stored value read as the default's type, or the default when the key is absent.",
                 {"string", "string", "string|boolean|number?"}, "string|boolean|number?")
            .Method<&SQLite::ContainKey>("ContainKey", "Whether the table holds the key.")
            .Method<&SQLite::Delete>("Delete", "Removes the key from the table.")
            .Method<&SQLite::CloseDB>("CloseDB", "Closes the database for good: later calls only log an error.");
    });
    Declare<CSV>("CSV", "The comma-separated text decoder.", [](ClassDecl<CSV>& d) {
        d.Static<&Decode>("Decode", "Rows of fields; a row ends at a carriage return, a lone line feed is data.");
    });
}

}  // namespace lumo
