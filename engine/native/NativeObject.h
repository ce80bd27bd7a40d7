// NativeObject: a reference to an object on the native side (a manager instance,
// a map being built). The bridge that made it knows what it is; callers only pass
// it back and read its class name.
#pragma once

#include <string>

namespace lumo::engine {

class NativeObject {
public:
    explicit NativeObject(std::string className) : m_className(std::move(className)) {}
    virtual ~NativeObject() = default;
    NativeObject(const NativeObject&) = delete;
    NativeObject& operator=(const NativeObject&) = delete;

    // Qualified with dots, as in "java.util.HashMap".
    const std::string& ClassName() const { return m_className; }

private:
    std::string m_className;
};

}  // namespace lumo::engine
