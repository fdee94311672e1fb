/*
 * Keeps, per event id, an ordered list of token-tagged subscribers. An event must be added before
 * anyone can subscribe to it; firing calls its subscribers in order and counts those that answer
 * true. Every lookup is a linear search over the added ids.
 */
#include "EventSet.h"

#include <algorithm>

#include "Events.h"

void SEventSet::AddEvent(int id, const char* name)
{
    // Adding the same id a second time is ignored, so the first name stays.
    if (!Find(id))
        events_.push_back({id, name, {}});
}

bool SEventSet::IsEventPresent(int id) const
{
    return Find(id) != nullptr;
}

int SEventSet::SubscribeEvent(int id, Slot slot)
{
    Entry* entry = Find(id);
    if (!entry || !slot)
        return 0;
    // Tokens come from one counter per set that starts at 1, so 0 never names a subscription.
    int token = nextToken_++;
    entry->subscribers.push_back({token, std::move(slot)});
    return token;
}

bool SEventSet::UnsubscribeEvent(int id, int token)
{
    Entry* entry = Find(id);
    if (!entry)
        return false;
    auto& subs = entry->subscribers;
    auto it = std::find_if(subs.begin(), subs.end(), [token](const Subscriber& s) { return s.token == token; });
    if (it == subs.end())
        return false;
    subs.erase(it);
    return true;
}

void SEventSet::FireEvent(WindowEventArgs& e)
{
    Entry* entry = Find(e.GetID());
    if (!entry)
        return;
    // A subscriber may subscribe or unsubscribe while we call: call a copy.
    std::vector<Subscriber> subs = entry->subscribers;
    // Because the copy is fixed before the loop, a subscriber added during the call waits for the
    // next fire, and one removed during the call still runs this time.
    for (auto& s : subs) {
        if (s.slot(&e))
            ++e.handled;
    }
}

SEventSet::Entry* SEventSet::Find(int id)
{
    auto it = std::find_if(events_.begin(), events_.end(), [id](const Entry& x) { return x.id == id; });
    return it == events_.end() ? nullptr : &*it;
}

const SEventSet::Entry* SEventSet::Find(int id) const
{
    auto it = std::find_if(events_.begin(), events_.end(), [id](const Entry& x) { return x.id == id; });
    return it == events_.end() ? nullptr : &*it;
}
