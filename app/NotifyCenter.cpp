/*
 * Queues events fired on any thread and delivers them in batches on the UI-thread timer tick.
 * Every shared member sits behind lock_. FireEventAsync appends an event and arms the timer once
 * per batch, and OnTimer swaps out the whole queue and clears that mark. Deliver copies the
 * matching handlers and maps under the lock but calls them outside it, so a handler may subscribe,
 * fire or unregister without blocking on lock_.
 */
#include "NotifyCenter.h"

#include <algorithm>

SNotifyCenter::SNotifyCenter(std::unique_ptr<INotifyTimer> timer) : timer_(std::move(timer))
{
    Publish(this);
}

SNotifyCenter::~SNotifyCenter()
{
    // Events never delivered are released here without being handed to anyone.
    std::vector<EventArgs*> left;
    {
        std::lock_guard lock(lock_);
        left.swap(queue_);
    }
    for (EventArgs* e : left)
        e->Release();
}

bool SNotifyCenter::AddEvent(int id, const char* name)
{
    std::lock_guard lock(lock_);
    // emplace leaves an existing entry alone, so a duplicate id returns false.
    return registered_.emplace(id, name).second;
}

bool SNotifyCenter::IsRegistered(int id) const
{
    std::lock_guard lock(lock_);
    return registered_.count(id) != 0;
}

std::string SNotifyCenter::RegisteredName(int id) const
{
    std::lock_guard lock(lock_);
    auto it = registered_.find(id);
    return it == registered_.end() ? std::string() : it->second;
}

void SNotifyCenter::FireEventAsync(EventArgs* e)
{
    // The queue's own reference, dropped after delivery in OnTimer or by the destructor.
    e->AddRef();
    std::lock_guard lock(lock_);
    queue_.push_back(e);
    // Arming under the lock: the tick that takes this queue clears the mark under the same
    // lock, so an event can never sit in the queue with no tick coming.
    if (!armed_) {
        armed_ = true;
        if (timer_)
            timer_->Arm(kPeriodMs);
    }
}

int SNotifyCenter::Subscribe(int id, Handler handler)
{
    std::lock_guard lock(lock_);
    // Tokens count up from 1, so 0 never names a subscription.
    int token = nextToken_++;
    subscriptions_.push_back({token, id, std::move(handler)});
    return token;
}

void SNotifyCenter::Unsubscribe(int token)
{
    std::lock_guard lock(lock_);
    std::erase_if(subscriptions_, [token](const Subscription& s) { return s.token == token; });
}

void SNotifyCenter::RegisterEventMap(IEventMap* map)
{
    std::lock_guard lock(lock_);
    if (std::find(maps_.begin(), maps_.end(), map) == maps_.end())
        maps_.push_back(map);
}

void SNotifyCenter::UnregisterEventMap(IEventMap* map)
{
    std::lock_guard lock(lock_);
    std::erase(maps_, map);
}

void SNotifyCenter::OnTimer()
{
    std::vector<EventArgs*> batch;
    {
        std::lock_guard lock(lock_);
        // Swapping empties the queue, so events fired during delivery wait for the next tick,
        // which the cleared mark lets them arm.
        batch.swap(queue_);
        armed_ = false;
    }
    for (EventArgs* e : batch) {
        Deliver(e);
        e->Release();
    }
}

void SNotifyCenter::Deliver(EventArgs* e)
{
    std::vector<Handler> handlers;
    std::vector<IEventMap*> maps;
    {
        std::lock_guard lock(lock_);
        // An event with an unregistered id reaches neither handlers nor maps.
        if (registered_.count(e->GetID()) == 0)
            return;
        for (const auto& s : subscriptions_) {
            if (s.id == e->GetID())
                handlers.push_back(s.handler);
        }
        maps = maps_;
    }
    for (auto& h : handlers)
        h(e);
    for (IEventMap* map : maps) {
        // Once any map returns true, or a handler has cleared bubbleUp, the remaining maps are
        // skipped.
        if (!e->bubbleUp)
            break;
        // A handler may have closed a window: skip maps that left in the meantime.
        {
            std::lock_guard lock(lock_);
            if (std::find(maps_.begin(), maps_.end(), map) == maps_.end())
                continue;
        }
        if (map->HandleNotifyEvent(e))
            e->bubbleUp = false;
    }
}
