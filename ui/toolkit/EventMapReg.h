#pragma once

#include "app/NotifyCenter.h"

// Registers a window's event handler with the notify centre for the window object's
// lifetime, so notify events reach T::HandleEvent on the UI thread. Derive from it
// after the host window:  class CLoginDlg : public SHostWnd, public TAutoEventMapReg<CLoginDlg>.
template <class T>
class TAutoEventMapReg : public IEventMap {
public:
    TAutoEventMapReg()
    {
        if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
            center->RegisterEventMap(this);
    }
    ~TAutoEventMapReg() override
    {
        if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
            center->UnregisterEventMap(this);
    }
    TAutoEventMapReg(const TAutoEventMapReg&) = delete;
    TAutoEventMapReg& operator=(const TAutoEventMapReg&) = delete;

    bool HandleNotifyEvent(EventArgs* e) override { return static_cast<T*>(this)->HandleEvent(e); }
};
