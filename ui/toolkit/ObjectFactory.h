#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include <QString>

class SWindow;
class ISkinObj;

// The classes that layouts can name, by kind: windows ("imgbtn", "tabtypecontrol", …) and
// skins ("imglist", "vscrollbar", …). Each knows its base class name, through which
// per-class default attributes fall back.
class SObjectFactoryMgr final {
public:
    enum class Kind { Window = 1, Skin = 2, Layout = 3, Interpolator = 4 };
    using WindowCreator = std::function<SWindow*()>;
    using SkinCreator = std::function<std::unique_ptr<ISkinObj>()>;

    // Without replace, a class already registered under the name stays as it is; the
    // answer is whether this factory is now the one registered.
    bool RegisterWindow(const QString& name, const QString& baseName, WindowCreator create, bool replace);
    bool RegisterSkin(const QString& name, const QString& baseName, SkinCreator create, bool replace);
    bool RegisterName(const QString& name, const QString& baseName, Kind kind, bool replace);

    template <class T>
    bool TplRegisterWindow(bool replace = false)
    {
        return RegisterWindow(QLatin1String(T::GetClassName()), QLatin1String(T::GetBaseClassName()),
                              [] { return static_cast<SWindow*>(new T()); }, replace);
    }
    template <class T>
    bool TplRegisterSkin(const char* baseName, bool replace = false)
    {
        return RegisterSkin(QLatin1String(T::GetClassName()), QLatin1String(baseName),
                            [] { return std::unique_ptr<ISkinObj>(new T()); }, replace);
    }

    bool HasFactory(const QString& name, Kind kind) const;
    QString BaseClassName(const QString& name, Kind kind) const;
    // A new object of the class, or none when the class is unknown.
    SWindow* CreateWindowObject(const QString& name) const;
    std::unique_ptr<ISkinObj> CreateSkin(const QString& name) const;

private:
    struct Factory {
        QString baseName;
        WindowCreator window;
        SkinCreator skin;
    };
    using Key = std::pair<int, QString>;
    const Factory* Find(const QString& name, Kind kind) const;

    std::map<Key, Factory> factories_;
};

// Registers classes with a factory registry, by kind, in this order.
class ISystemObjectRegister {
public:
    virtual void RegisterLayouts(SObjectFactoryMgr* registry) = 0;
    virtual void RegisterSkins(SObjectFactoryMgr* registry) = 0;
    virtual void RegisterWindows(SObjectFactoryMgr* registry) = 0;
    virtual void RegisterInterpolator(SObjectFactoryMgr* registry) = 0;
    virtual ~ISystemObjectRegister() = default;

    // Reference counted: one reference when made.
    virtual long AddRef() { return ++refs_; }
    virtual long Release();
    virtual void OnFinalRelease() { delete this; }

private:
    std::atomic<long> refs_{1};
};

// The toolkit's own classes: the layouts' windows and the skin kinds.
class SObjectDefaultRegister final : public ISystemObjectRegister {
public:
    void RegisterLayouts(SObjectFactoryMgr* registry) override;
    void RegisterSkins(SObjectFactoryMgr* registry) override;
    void RegisterWindows(SObjectFactoryMgr* registry) override;
    void RegisterInterpolator(SObjectFactoryMgr* registry) override;
};
