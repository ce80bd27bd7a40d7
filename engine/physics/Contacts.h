// What components receive from physics: contact moments in 2D and 3D. The
// physics pieces send them to every enabled component of these kinds on both
// objects of a contact (the collider's object, and its rigid body's object when
// that is another one).
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "engine/core/Events.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace lumo::engine {

class Component;

class Contact2DReceiver {
public:
    virtual ~Contact2DReceiver() = default;
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionStay2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
    // `other` is the other object's 2D collider.
    virtual void OnTriggerEnter2D(Component* other) {}
    virtual void OnTriggerStay2D(Component* other) {}
    virtual void OnTriggerExit2D(Component* other) {}
    virtual void OnJointBreak2D(Component* joint) {}
};

class Contact3DReceiver {
public:
    virtual ~Contact3DReceiver() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Component* other) {}
    virtual void OnTriggerStay(Component* other) {}
    virtual void OnTriggerExit(Component* other) {}
    virtual void OnJointBreak(float breakForce) {}
};

// Calls `call` on every enabled receiver of kind R on `o`; one that throws is logged
// and the others still hear it.
template <class R, class Call>
void SendContact(SceneObject* o, Call&& call) {
    if (!o) return;
    std::vector<Handle<Component>> comps;
    for (auto& c : o->Components())
        if (dynamic_cast<R*>(c.get())) comps.emplace_back(c.get());
    for (auto& h : comps) {
        if (!h || !h->IsActiveAndEnabled()) continue;
        try {
            call(*dynamic_cast<R*>(h.Get()));
        } catch (const std::exception& e) {
            Log::Exception("contact handler on " + o->Name() + ": " + e.what());
        }
    }
}

}  // namespace lumo::engine
