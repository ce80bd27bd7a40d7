// Lumo_MessengerBehaviour: a broadcaster of one scene object's own, with the
// app-wide messenger's rules on a table of its own. Its refusals are plain
// exceptions with the same texts; a broadcast of another signature raises one
// whose message is the event type alone. The table empties when the component
// is destroyed.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/Component.h"
#include "engine/lua/Callback.h"
#include "messaging/EventTable.h"

namespace lumo {

class Lumo_MessengerBehaviour : public engine::Component {
public:
    EventTable eventTable_Lumo;

    Lumo_MessengerBehaviour();
    ~Lumo_MessengerBehaviour() override;

    template <class... A>
    void AddListener(const std::string& eventType, const engine::Listener<A...>& handler) {
        static_assert(sizeof...(A) <= 3, "listeners take zero to three arguments");
        messenger_detail::CheckAdding(eventTable_Lumo, eventType, engine::CallbackTypeOf<A...>(), kFlavor);
        messenger_detail::Combine(eventTable_Lumo, eventType, handler);
    }

    template <class... A>
    void RemoveListener(const std::string& eventType, const engine::Listener<A...>& handler) {
        static_assert(sizeof...(A) <= 3, "listeners take zero to three arguments");
        if (!messenger_detail::CheckRemoving(eventTable_Lumo, eventType, engine::CallbackTypeOf<A...>(), kFlavor)) return;
        messenger_detail::TakeOut(eventTable_Lumo, eventType, handler);
        messenger_detail::TidyRemoved(eventTable_Lumo, eventType);
    }

    // The argument types are named: DispatchEvent<int>("hit", 3).
    template <class... A>
    void DispatchEvent(std::string_view eventType, const std::type_identity_t<A>&... args) {
        static_assert(sizeof...(A) <= 3, "broadcasts carry zero to three arguments");
        messenger_detail::Listeners<A...>(eventTable_Lumo, eventType, kFlavor)(args...);
    }

    bool HasEventListener(std::string_view eventType) const;
    void RemoveAllListeners();

protected:
    void OnDestroyed() override;

private:
    static constexpr messenger_detail::Flavor kFlavor = messenger_detail::Flavor::Component;
};

}  // namespace lumo
