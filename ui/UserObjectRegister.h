#pragma once

#include "ui/toolkit/ObjectFactory.h"

// The program's own classes for the toolkit: the radio button of the tab-type rows, the
// tab-type control, the vertical scroll-bar skin and the tray icon. None replaces a class
// the toolkit already knows under the same name.
class SUserObjectDefaultRegister final : public ISystemObjectRegister {
public:
    void RegisterLayouts(SObjectFactoryMgr*) override {}
    void RegisterSkins(SObjectFactoryMgr*) override {}
    void RegisterWindows(SObjectFactoryMgr* registry) override;
    void RegisterInterpolator(SObjectFactoryMgr*) override {}
};
