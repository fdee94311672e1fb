#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EventArgs.h"
#include "Singleton.h"

// The UI thread's timer behind the notify centre. Arm may be called from any thread; the
// implementation then calls SNotifyCenter::OnTimer once on the UI thread, after periodMs.
class INotifyTimer {
public:
    virtual ~INotifyTimer() = default;
    virtual void Arm(int periodMs) = 0;
};

// A window's event map: true when it handled the event (the centre then stops bubbling).
class IEventMap {
public:
    virtual ~IEventMap() = default;
    virtual bool HandleNotifyEvent(EventArgs* e) = 0;
};

// Carries events fired on worker threads to the UI thread: queued under a lock, the timer
// armed when the queue was empty, and the whole queue delivered in firing order on the
// next tick — first to the handlers subscribed to the id, then, while the event still
// bubbles, to each registered event map in turn.
class SNotifyCenter final : public SSingleton<SNotifyCenter> {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kPeriodMs = 20;

    explicit SNotifyCenter(std::unique_ptr<INotifyTimer> timer);
    ~SNotifyCenter() override;

    // Registers an id; registering it again changes nothing (the first name stays).
    bool AddEvent(int id, const char* name);
    template <class T>
    bool AddEvent() { return AddEvent(T::EventID, T::GetClassName()); }
    bool IsRegistered(int id) const;
    std::string RegisteredName(int id) const;

    // Takes a reference to the event; any thread.
    void FireEventAsync(EventArgs* e);

    // UI thread only.
    using Handler = std::function<void(EventArgs*)>;
    int Subscribe(int id, Handler handler);
    void Unsubscribe(int token);
    void RegisterEventMap(IEventMap* map);
    void UnregisterEventMap(IEventMap* map);

    // The timer tick: delivers every event queued since the last one.
    void OnTimer();

private:
    void Deliver(EventArgs* e);

    std::unique_ptr<INotifyTimer> timer_;
    mutable std::mutex lock_;
    std::vector<EventArgs*> queue_;
    bool armed_ = false;
    std::map<int, std::string> registered_;
    struct Subscription {
        int token;
        int id;
        Handler handler;
    };
    std::vector<Subscription> subscriptions_;
    int nextToken_ = 1;
    std::vector<IEventMap*> maps_;
};
