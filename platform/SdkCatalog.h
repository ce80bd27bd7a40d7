// SdkCatalog: everything the stand-in native SDK knows: the classes the bridge
// may reach, each method with its exact name and signature and its off-phone
// default answer, the registration methods that name a receiver, and the
// callback methods each receiver may be sent. Anything not listed is unknown.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace lumo::platform {

struct MethodSpec {
    std::string name;
    std::string signature;
    nlohmann::json defaultAnswer;  // null: the result type's zero ("" for strings)
};

struct ClassSpec {
    std::string name;         // qualified with dots
    bool hasInstance = true;  // reached through its static field "instance"
    bool constructible = false;
    std::vector<MethodSpec> methods;
};

// A receiver role: which registration names it, and what it may be sent.
struct ReceiverRole {
    std::string role;              // "internal", "ads", "permission", "moregames", "global"
    std::string registrarClass;    // empty for a fixed name
    std::string registrarMethod;
    std::string fixedName;         // set for "global"
    std::vector<std::string> callbacks;
};

class SdkCatalog {
public:
    static const SdkCatalog& Get();

    const ClassSpec* FindClass(std::string_view name) const;
    // The method of that name and signature, or null.
    const MethodSpec* FindMethod(std::string_view className, std::string_view method, std::string_view signature) const;
    // Every overload of that name (empty when the class has none).
    std::vector<const MethodSpec*> Overloads(std::string_view className, std::string_view method) const;
    const ReceiverRole* FindRole(std::string_view role) const;
    // The role that the call registers, or null.
    const ReceiverRole* RoleRegisteredBy(std::string_view className, std::string_view method) const;
    const std::vector<ClassSpec>& Classes() const { return m_classes; }
    const std::vector<ReceiverRole>& Roles() const { return m_roles; }

    static constexpr const char* kActivityClass = "android.app.Activity";
    static constexpr const char* kHashMapClass = "java.util.HashMap";

private:
    SdkCatalog();
    std::vector<ClassSpec> m_classes;
    std::vector<ReceiverRole> m_roles;
};

}  // namespace lumo::platform
