#pragma once

#include <atomic>

// The program's long-lived services are created by the entry function and reached through
// one pointer per class: set by the constructor, cleared by the destructor, never created
// on demand. The pointer is atomic because workers read it while the UI thread owns it.
template <class T>
class SSingleton {
public:
    SSingleton() { ms_Singleton.store(static_cast<T*>(this)); }
    virtual ~SSingleton() { ms_Singleton.store(nullptr); }
    SSingleton(const SSingleton&) = delete;
    SSingleton& operator=(const SSingleton&) = delete;

    static T* getSingletonPtr() { return ms_Singleton.load(); }
    static T& getSingleton() { return *ms_Singleton.load(); }

private:
    static inline std::atomic<T*> ms_Singleton{nullptr};
};
