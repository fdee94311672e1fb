#pragma once

#include <functional>
#include <string>
#include <vector>

class EventArgs;
class WindowEventArgs;

// The events a window can fire and their subscribers. Only events added to the set can be
// subscribed to; a subscriber answers true when it handled the event.
class SEventSet final {
public:
    using Slot = std::function<bool(EventArgs*)>;

    void AddEvent(int id, const char* name);
    bool IsEventPresent(int id) const;
    // Returns a token for UnsubscribeEvent, or 0 when the set does not know the event.
    int SubscribeEvent(int id, Slot slot);
    bool UnsubscribeEvent(int id, int token);
    // Calls every subscriber of the event's id in subscription order; each one that
    // answers true counts in the event's handled count.
    void FireEvent(WindowEventArgs& e);

private:
    struct Subscriber {
        int token;
        Slot slot;
    };
    struct Entry {
        int id;
        std::string name;
        std::vector<Subscriber> subscribers;
    };
    Entry* Find(int id);
    const Entry* Find(int id) const;

    std::vector<Entry> events_;
    int nextToken_ = 1;
};
