#pragma once

#include <cstdint>
#include <string>

#include "EventArgs.h"

// What every event of a worker carries: a code and a wide text.
struct NotifyPayload {
    int32_t NotifyEventCode = 0;
    std::u16string text;
};

// The events worker tasks fire to report to the UI thread. EventConnect and EventSysconfig
// share an id; handlers tell them apart by class name.
#define VELMOR_NOTIFY_EVENT(Class, id, name, extra)                                      \
    class Class final : public TplEventArgs<Class>, public NotifyPayload {             \
    public:                                                                            \
        static constexpr int EventID = id;                                             \
        static const char* GetClassName() { return name; }                             \
        Class() = default;                                                             \
        extra                                                                          \
    };

VELMOR_NOTIFY_EVENT(EventLogin, 10001000, "on_event_login", )
VELMOR_NOTIFY_EVENT(EventDoWNload, 10001001, "on_event_download", )
VELMOR_NOTIFY_EVENT(EventNodeList, 10001002, "on_event_nodelist", )
VELMOR_NOTIFY_EVENT(EventClashPreOceeQut, 10001003, "on_event_clash_qut", )
VELMOR_NOTIFY_EVENT(EventVerions, 10001004, "on_event_version", int32_t versionUpdate = 0;)
VELMOR_NOTIFY_EVENT(EventConnect, 10001005, "on_event_connect", )
VELMOR_NOTIFY_EVENT(EventSysconfig, 10001005, "on_event_sysconfig", )
VELMOR_NOTIFY_EVENT(EventAUTH, 10001008, "on_event_auth", )
// The settings' secret-store part is done: the saved password is held, when there is one.
VELMOR_NOTIFY_EVENT(EventSettings, 10001009, "on_event_settings", )

#undef VELMOR_NOTIFY_EVENT

// The payload of an event of any of the classes above; null for other events.
inline const NotifyPayload* PayloadOf(const EventArgs* e)
{
    return dynamic_cast<const NotifyPayload*>(e);
}

#include "NotifyCenter.h"

// Raises an event from a worker: create, fill, fire asynchronously, release our reference.
// Without a notify centre (teardown under way) the event is simply dropped.
template <class T, class Fill>
void RaiseNotifyEvent(int32_t code, std::u16string text, Fill&& fill)
{
    T* e = new T();
    e->NotifyEventCode = code;
    e->text = std::move(text);
    fill(*e);
    if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
        center->FireEventAsync(e);
    e->Release();
}

template <class T>
void RaiseNotifyEvent(int32_t code, std::u16string text)
{
    RaiseNotifyEvent<T>(code, std::move(text), [](T&) {});
}
