// What components receive from physics: contact moments in 2D and 3D. The
// physics pieces send them to every enabled component of these kinds on both
// objects of a contact (the collider's object, and its rigid body's object when
// that is another one).
#pragma once

#include "engine/core/Events.h"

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

}  // namespace lumo::engine
