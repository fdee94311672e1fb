#pragma once

#include <atomic>
#include <string>
#include <string_view>

// The base of every event the notify centre carries: reference-counted (1 when created),
// with a bubble-up flag that the handling window clears.
class EventArgs {
public:
    virtual ~EventArgs() = default;
    EventArgs(const EventArgs&) = delete;
    EventArgs& operator=(const EventArgs&) = delete;

    // True for the class's own event name and for "eventargs", compared exactly.
    virtual bool IsClass(std::string_view name) const { return name == GetClassName(); }
    virtual const char* GetObjectClass() const { return GetClassName(); }
    virtual int GetObjectType() const { return -1; }
    virtual int GetID() const = 0;
    virtual const char* GetName() const { return GetObjectClass(); }

    static const char* GetClassName() { return "eventargs"; }

    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    bool bubbleUp = true;

protected:
    EventArgs() = default;

private:
    std::atomic<int> refs_{1};
};

// Gives an event class T (with EventID and GetClassName) the class test and identity.
template <class T>
class TplEventArgs : public EventArgs {
public:
    bool IsClass(std::string_view name) const override
    {
        return name == T::GetClassName() || EventArgs::IsClass(name);
    }
    const char* GetObjectClass() const override { return T::GetClassName(); }
    int GetID() const override { return T::EventID; }
    const char* GetName() const override { return T::GetClassName(); }
};
