/*
 * Keeps the registry of classes that layouts may name, keyed by kind and name, so a name can be
 * registered once per kind. Window and skin registrations store a base class name and a creator;
 * RegisterName stores only the base, so creating an object by such a name yields nothing. The
 * default register fills the registry through the ISystemObjectRegister hooks.
 */
#include "ObjectFactory.h"

#include "Button.h"
#include "Caption.h"
#include "Edit.h"
#include "ImageWnd.h"
#include "ItemPanel.h"
#include "Link.h"
#include "RadioBox.h"
#include "Skin.h"
#include "Static.h"
#include "TabCtrl.h"
#include "TileView.h"
#include "Window.h"

bool SObjectFactoryMgr::RegisterWindow(const QString& name, const QString& baseName, WindowCreator create,
                                       bool replace)
{
    Key key{static_cast<int>(Kind::Window), name};
    // Without replace an existing entry wins and false is returned; with replace the whole entry,
    // creator included, is overwritten.
    if (!replace && factories_.count(key))
        return false;
    factories_[key] = Factory{baseName, std::move(create), {}};
    return true;
}

bool SObjectFactoryMgr::RegisterSkin(const QString& name, const QString& baseName, SkinCreator create,
                                     bool replace)
{
    Key key{static_cast<int>(Kind::Skin), name};
    if (!replace && factories_.count(key))
        return false;
    factories_[key] = Factory{baseName, {}, std::move(create)};
    return true;
}

bool SObjectFactoryMgr::RegisterName(const QString& name, const QString& baseName, Kind kind, bool replace)
{
    Key key{static_cast<int>(kind), name};
    if (!replace && factories_.count(key))
        return false;
    // Both creators stay empty: these kinds are recorded only so HasFactory and BaseClassName can
    // answer for them.
    factories_[key] = Factory{baseName, {}, {}};
    return true;
}

const SObjectFactoryMgr::Factory* SObjectFactoryMgr::Find(const QString& name, Kind kind) const
{
    auto it = factories_.find(Key{static_cast<int>(kind), name});
    return it == factories_.end() ? nullptr : &it->second;
}

bool SObjectFactoryMgr::HasFactory(const QString& name, Kind kind) const
{
    return Find(name, kind) != nullptr;
}

QString SObjectFactoryMgr::BaseClassName(const QString& name, Kind kind) const
{
    const Factory* f = Find(name, kind);
    return f ? f->baseName : QString();
}

SWindow* SObjectFactoryMgr::CreateWindowObject(const QString& name) const
{
    const Factory* f = Find(name, Kind::Window);
    return f && f->window ? f->window() : nullptr;
}

std::unique_ptr<ISkinObj> SObjectFactoryMgr::CreateSkin(const QString& name) const
{
    const Factory* f = Find(name, Kind::Skin);
    return f && f->skin ? f->skin() : nullptr;
}

long ISystemObjectRegister::Release()
{
    // The decrement is atomic, and only the call that takes the count to zero runs OnFinalRelease,
    // which by default deletes the object; after that the object must not be touched.
    long left = --refs_;
    if (left == 0)
        OnFinalRelease();
    return left;
}

void SObjectDefaultRegister::RegisterLayouts(SObjectFactoryMgr* registry)
{
    registry->RegisterName(QStringLiteral("soui"), QString(), SObjectFactoryMgr::Kind::Layout, false);
    registry->RegisterName(QStringLiteral("vbox"), QString(), SObjectFactoryMgr::Kind::Layout, false);
    registry->RegisterName(QStringLiteral("hbox"), QString(), SObjectFactoryMgr::Kind::Layout, false);
    registry->RegisterName(QStringLiteral("linearLayout"), QString(), SObjectFactoryMgr::Kind::Layout, false);
}

void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr* registry)
{
    // The argument is the base class name: "imglist" falls back to "skinobj", and "imgframe" to
    // "imglist".
    registry->TplRegisterSkin<SSkinImgList>("skinobj");
    registry->TplRegisterSkin<SSkinImgFrame>("imglist");
}

void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr* registry)
{
    // Each class registers under its own GetClassName with replace false, so if two classes
    // reported the same name the first one listed here would stay.
    registry->TplRegisterWindow<SWindow>();
    registry->TplRegisterWindow<SRootWindow>();
    registry->TplRegisterWindow<SCaption>();
    registry->TplRegisterWindow<SStatic>();
    registry->TplRegisterWindow<SImageWnd>();
    registry->TplRegisterWindow<SButton>();
    registry->TplRegisterWindow<SImageButton>();
    registry->TplRegisterWindow<SLink>();
    registry->TplRegisterWindow<SEdit>();
    registry->TplRegisterWindow<SRadioBox>();
    registry->TplRegisterWindow<STabCtrl>();
    registry->TplRegisterWindow<STabPage>();
    registry->TplRegisterWindow<STileView>();
}

void SObjectDefaultRegister::RegisterInterpolator(SObjectFactoryMgr* registry)
{
    for (const char* name : {"Linear", "Accelerate", "Decelerate", "AccelerateDecelerate"})
        registry->RegisterName(QLatin1String(name), QString(), SObjectFactoryMgr::Kind::Interpolator, false);
}
