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
    Declare<SQLite>("SQLite", [](ClassDecl<SQLite>& d) {
        d.StaticProperty<&Instance>("Instance")
            .Method<&Open>("Open")
            .Method<&SQLite::CreateTable>("CreateTable")
            .Method<&SQLite::DeleteTable>("DeleteTable")
            .Raw("SetValue", &SetValue, false)
            .Raw("GetValue", &GetValue, false)
            .Method<&SQLite::ContainKey>("ContainKey")
            .Method<&SQLite::Delete>("Delete")
            .Method<&SQLite::CloseDB>("CloseDB");
    });
    Declare<CSV>("CSV", [](ClassDecl<CSV>& d) { d.Static<&Decode>("Decode"); });
}

}  // namespace lumo
