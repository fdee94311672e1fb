/*
 * Creates and disposes of the toolkit's application object and loads its system and program
 * resources. InitUiEngine comes first; the Load functions take its application and do nothing with
 * null, and ReleaseUiEngine deletes what InitUiEngine allocated.
 */
#include "UiEngine.h"

#include <memory>

#include "Application.h"
#include "MessageBox.h"
#include "NamedIdTable.h"
#include "Resources.h"
#include "platform/FileSystem.h"

UiEngine InitUiEngine(const std::string& instance, ISystemObjectRegister* reg)
{
    UiEngine engine;
    engine.decoderName = new std::u16string(u"imgdecoder-gdip");
    SObjectDefaultRegister toolkitClasses;
    engine.application = new SApplication(instance, QString::fromLatin1(kHostWndClassName), &toolkitClasses);
    // Registration runs only when a register is given, in the order layouts, skins, windows,
    // interpolators.
    if (reg) {
        SObjectFactoryMgr* registry = engine.application->GetFactoryMgr();
        reg->RegisterLayouts(registry);
        reg->RegisterSkins(registry);
        reg->RegisterWindows(registry);
        reg->RegisterInterpolator(registry);
    }
    return engine;
}

void LoadSystemResources(SApplication* application)
{
    if (application)
        application->LoadSystemResources(std::make_unique<SResProvider>(QStringLiteral("system/")));
}

void LoadAppResources(SApplication* application)
{
    if (!application)
        return;
    application->InitXmlNamedID(UiNamedIdTable.data(), UiNamedIdTable.size(), true);
    application->AddResProvider(std::make_unique<SResProvider>(QString()), QStringLiteral("uidef:xml_init"));
}

std::string DefaultDir()
{
    return platform::ModuleFolder();
}

bool SetDefaultDir(const std::optional<std::string>& path)
{
    return platform::SetCurrentDirectory(path ? *path : DefaultDir());
}

void ReleaseUiEngine(UiEngine& engine)
{
    delete engine.application;
    engine.application = nullptr;
    // The pointers are nulled, so a second release deletes nothing.
    delete engine.decoderName;
    engine.decoderName = nullptr;
}

void ShowStandaloneMessage(const std::u16string& text)
{
    if (SApplication::getSingletonPtr()) {
        SMessageBox(nullptr, QString::fromStdU16String(text), QString(), MB_OK);
        return;
    }
    // No application exists yet: a temporary one is built without a register and with only the
    // system resources, and released once the box returns.
    UiEngine engine = InitUiEngine(platform::ModulePath(), nullptr);
    LoadSystemResources(engine.application);
    SMessageBox(nullptr, QString::fromStdU16String(text), QString(), MB_OK);
    ReleaseUiEngine(engine);
}
