// EngineObject and Handle: identity shared by scene objects and components.
// A Handle reads as null once its object is destroyed, so callers can ask
// "does the object still exist" without owning it. A handle still counts as a use:
// an asset is unused (Resources::UnloadUnusedAssets) when no handle refers to it.
#pragma once

#include <memory>
#include <string>

namespace lumo::engine {

class EngineObject;

struct LiveToken {
    EngineObject* object = nullptr;
};

class EngineObject {
public:
    EngineObject() : m_token(std::make_shared<LiveToken>(LiveToken{this})) {}
    virtual ~EngineObject() { m_token->object = nullptr; }
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    const std::shared_ptr<LiveToken>& Token() const { return m_token; }
    // Engine-wide unique id, stable for the object's life.
    unsigned long long InstanceId() const { return reinterpret_cast<unsigned long long>(m_token.get()); }

protected:
    // Makes every handle read null before the object is gone (used by destroy).
    void Invalidate() { m_token->object = nullptr; }

private:
    std::shared_ptr<LiveToken> m_token;
};

template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const T* object) : m_token(object ? object->Token() : nullptr) {}

    T* Get() const { return m_token && m_token->object ? static_cast<T*>(m_token->object) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& o) const { return Get() == o.Get(); }
    bool operator==(const T* o) const { return Get() == o; }
    void Reset() { m_token.reset(); }

private:
    std::shared_ptr<LiveToken> m_token;
};

}  // namespace lumo::engine
