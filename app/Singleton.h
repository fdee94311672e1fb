#pragma once

#include <atomic>

// The program's long-lived services are created by the entry function and reached through
// one pointer per class: published by the last step of the class's constructor, once the
// object is whole (Publish), cleared by the destructor, never created on demand. The
// pointer is atomic because workers read it while the UI thread owns it.
template <class T>
class SSingleton {
public:
    SSingleton() = default;
    virtual ~SSingleton() { ms_Singleton.store(nullptr); }
    SSingleton(const SSingleton&) = delete;
    SSingleton& operator=(const SSingleton&) = delete;

    static T* getSingletonPtr() { return ms_Singleton.load(); }
    static T& getSingleton() { return *ms_Singleton.load(); }

protected:
    // The end of T's constructor: from here on the object can be reached.
    void Publish(T* self) { ms_Singleton.store(self); }

private:
    static inline std::atomic<T*> ms_Singleton{nullptr};
};
