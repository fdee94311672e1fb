// The toolkit's set-up: resource table, named-id table, the program's classes, the UI
// definition and the default folder.
#include <set>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "UiTestEnv.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "ui/StabtypeControl.h"
#include "ui/UserObjectRegister.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/NamedIdTable.h"
#include "ui/toolkit/RadioBox.h"
#include "ui/toolkit/SkinVScrollbar.h"
#include "ui/toolkit/UiEngine.h"

namespace {

// Shorthand for the application object that the global test environment creates before any test
// runs.
SApplication& App()
{
    return SApplication::getSingleton();
}

TEST(ResourceTable, EveryEntryLoadsWhateverTheCase)
{
    // Each of the 27 entries must load under its own spelling, in all upper case and in all lower
    // case.
    EXPECT_EQ(UiResourceTable.size(), 27u);
    for (const char* entry : UiResourceTable) {
        QString name = QLatin1String(entry);
        EXPECT_FALSE(App().LoadResource(name).isEmpty()) << entry;
        EXPECT_FALSE(App().LoadResource(name.toUpper()).isEmpty()) << entry;
        EXPECT_FALSE(App().LoadResource(name.toLower()).isEmpty()) << entry;
    }
    // A known type with an unknown name, and a name with no type prefix, both give empty data.
    EXPECT_TRUE(App().LoadResource(QStringLiteral("IMG:no-such-image")).isEmpty());
    EXPECT_TRUE(App().LoadResource(QStringLiteral("no-type-at-all")).isEmpty());
    // The toolkit's own documents come from its system resources.
    for (const char* entry : {"XML:SYS_XML_SKIN", "xml:sys_xml_msgbox", "XML:SYS_XML_EDITMENU", "PNG:SYS_BTN_CLOSE"})
        EXPECT_FALSE(App().LoadResource(QLatin1String(entry)).isEmpty()) << entry;
}

TEST(ResourceTable, ImagesHaveTheirSizes)
{
    struct Case {
        const char* name;
        QSize size;
    };
    const Case cases[] = {
        {"IMG:bg-user", {414, 736}},        {"IMG:bg-login_png", {414, 736}}, {"IMG:btn-border", {1332, 47}},
        {"IMG:line-2", {333, 1}},           {"IMG:user", {24, 24}},           {"IMG:password", {19, 24}},
        {"IMG:tyte_selection", {342, 37}},  {"IMG:btn-switch-off", {800, 200}}, {"IMG:btn-switch-on", {800, 200}},
        {"IMG:default", {43, 23}},          {"IMG:btn-selection", {880, 59}}, {"IMG:btn-back", {148, 37}},
        {"IMG:imgress", {136, 24}},         {"IMG:ID_DEF_VSCROLL", {30, 60}}, {"ICON:ICON_LOGO", {256, 256}},
    };
    // These are the sizes of the whole stored pictures, before any split into skin states.
    for (const Case& c : cases)
        EXPECT_EQ(App().LoadImage(QLatin1String(c.name)).size(), c.size) << c.name;
    // A ":16" suffix asks for the icon at that size; the first available size must be 16x16.
    EXPECT_EQ(App().LoadIcon(QStringLiteral("ICON_LOGO:16")).availableSizes().value(0), QSize(16, 16));
}

TEST(NamedIds, TableIsSortedAndNumbersTheControls)
{
    ASSERT_EQ(UiNamedIdTable.size(), 35u);
    std::set<int> ids;
    for (size_t i = 0; i < UiNamedIdTable.size(); ++i) {
        if (i > 0) {
            // Names must strictly increase by UTF-16 code unit, so there are no duplicates and
            // upper case sorts before lower case, as "OnRefresh" before "onRefresh".
            EXPECT_LT(std::u16string(UiNamedIdTable[i - 1].name), std::u16string(UiNamedIdTable[i].name)) << i;
        }
        ids.insert(UiNamedIdTable[i].id);
    }
    // 65535 for the start mark, then one id each from 65536 up.
    EXPECT_EQ(ids.size(), 35u);
    EXPECT_EQ(*ids.begin(), 65535);
    // There are 35 distinct ids between 65535 and 65569, a span of exactly 35 values, so the ids
    // have no gaps.
    EXPECT_EQ(*ids.rbegin(), 65569);

    EXPECT_EQ(App().Str2ID(QStringLiteral("_name_start")), 65535);
    EXPECT_EQ(App().Str2ID(QStringLiteral("tabmain")), 65536);
    // Names differ by case: two different controls.
    EXPECT_EQ(App().Str2ID(QStringLiteral("OnRefresh")), 65544);
    EXPECT_EQ(App().Str2ID(QStringLiteral("onRefresh")), 65564);
    // A spelling that matches no entry gives zero.
    EXPECT_FALSE(App().Str2ID(QStringLiteral("ONREFRESH")));
    EXPECT_EQ(App().ID2Str(65567), QStringLiteral("nodeList"));
}

TEST(ObjectRegister, ProgramClassesAreKnownWithTheirBases)
{
    SObjectFactoryMgr* registry = App().GetFactoryMgr();
    using Kind = SObjectFactoryMgr::Kind;
    // The program's classes and the bases the register records for them: radio2 builds on radio,
    // the two custom windows on window, and the vscrollbar skin on scrollbar.
    EXPECT_EQ(registry->BaseClassName(QStringLiteral("radio2"), Kind::Window), QStringLiteral("radio"));
    EXPECT_EQ(registry->BaseClassName(QStringLiteral("tabtypecontrol"), Kind::Window), QStringLiteral("window"));
    EXPECT_EQ(registry->BaseClassName(QStringLiteral("shellnotifyicon"), Kind::Window), QStringLiteral("window"));
    EXPECT_EQ(registry->BaseClassName(QStringLiteral("vscrollbar"), Kind::Skin), QStringLiteral("scrollbar"));
    // CreateWindowObject hands the new object to the caller, and unique_ptr deletes it at scope
    // end.
    std::unique_ptr<SWindow> control(registry->CreateWindowObject(QStringLiteral("tabtypecontrol")));
    EXPECT_TRUE(dynamic_cast<StabtypeControl*>(control.get()));
    EXPECT_TRUE(control->IsClass(QStringLiteral("tabtypecontrol")));
    EXPECT_TRUE(control->IsClass(QStringLiteral("window")));
    // tabtypecontrol answers to itself and to window, but not to the unrelated radio2.
    EXPECT_FALSE(control->IsClass(QStringLiteral("radio2")));
    // The common vertical scrollbar skin in the UI definition is built by the program's skin
    // class.
    EXPECT_TRUE(dynamic_cast<SSkinVScrollbar*>(App().GetSkin(QStringLiteral("skin.common.vscroll"))));
}

TEST(ObjectRegister, ClassesAlreadyKnownAreNotReplaced)
{
    // A private registry, so the application's shared one is left untouched.
    SObjectFactoryMgr registry;
    // radio2 is taken first, with base "mine" and a factory that builds a plain SWindow.
    ASSERT_TRUE(registry.RegisterWindow(QStringLiteral("radio2"), QStringLiteral("mine"), [] { return new SWindow(); }, false));
    SUserObjectDefaultRegister reg;
    reg.RegisterLayouts(&registry);
    reg.RegisterSkins(&registry);
    reg.RegisterWindows(&registry);
    reg.RegisterInterpolator(&registry);
    using Kind = SObjectFactoryMgr::Kind;
    // Registering the defaults afterwards kept the earlier radio2 entry: its base is still "mine"
    // and it builds no SRadioBox2. The program's other classes were still added.
    EXPECT_EQ(registry.BaseClassName(QStringLiteral("radio2"), Kind::Window), QStringLiteral("mine"));
    std::unique_ptr<SWindow> made(registry.CreateWindowObject(QStringLiteral("radio2")));
    EXPECT_FALSE(dynamic_cast<SRadioBox2*>(made.get()));
    EXPECT_TRUE(registry.HasFactory(QStringLiteral("tabtypecontrol"), Kind::Window));
    EXPECT_TRUE(registry.HasFactory(QStringLiteral("shellnotifyicon"), Kind::Window));
    EXPECT_TRUE(registry.HasFactory(QStringLiteral("vscrollbar"), Kind::Skin));
}

TEST(UiDefinition, ValuesSkinsAndStylesAreLoaded)
{
    SUiDef& def = App().GetUiDef();
    EXPECT_EQ(def.DefaultFont().pixelSize(), 12);
    // The face of the definition is drawn with an installed CJK font.
    EXPECT_EQ(QFontInfo(def.DefaultFont()).family(), QStringLiteral("Noto Sans CJK SC"));
    EXPECT_EQ(def.GetString(QStringLiteral("title")), QString());
    EXPECT_EQ(def.GetString(QStringLiteral("ver")), QStringLiteral("1.0"));
    // A "@string/" reference resolves to the same value that GetString returns.
    EXPECT_EQ(def.ResolveString(QStringLiteral("@string/ver")), QStringLiteral("1.0"));
    EXPECT_EQ(def.ResolveColor(QStringLiteral("@color/gray")), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(def.ResolveColor(QStringLiteral("@color/red")), QColor(255, 0, 0));
    ASSERT_TRUE(def.GetStyle(QStringLiteral("normalbtn")));
    ASSERT_TRUE(def.GetStyle(QStringLiteral("cls_btn_weblink")));

    struct Case {
        const char* skin;
        int states;
        QSize frame;
    };
    // Each frame is the picture's width split by the state count. For example, btn-border at
    // 1332x47 over 4 states gives 333x47, tyte_selection gives 342/3 = 114, and ID_DEF_VSCROLL
    // gives 30/3 = 10.
    const Case cases[] = {
        {"skin_bguser", 1, {414, 736}},      {"skin_btnborder", 4, {333, 47}},     {"skin_line", 1, {333, 1}},
        {"skin_user", 1, {24, 24}},          {"skin_password", 1, {19, 24}},       {"skin_tyteselection", 3, {114, 37}},
        {"skin_btnswitchoff", 4, {200, 200}}, {"skin_btnswitchon", 4, {200, 200}}, {"skin_default", 1, {43, 23}},
        {"skin_btnselection", 4, {220, 59}}, {"skin_btnback", 4, {37, 37}},       {"skin_imgress", 4, {34, 24}},
        {"skin.common.vscroll", 3, {10, 60}}, {"bg-login_png", 1, {414, 736}},     {"bg-home_png", 1, {414, 736}},
        {"bg-user_png", 1, {414, 736}},      {"_skin.sys.btn.close", 4, {45, 30}},
    };
    for (const Case& c : cases) {
        ISkinObj* skin = App().GetSkin(QLatin1String(c.skin));
        ASSERT_TRUE(skin) << c.skin;
        EXPECT_EQ(skin->GetStates(), c.states) << c.skin;
        EXPECT_EQ(skin->GetSkinSize(), c.frame) << c.skin;
    }
}

// Start-up declares every skin but decodes no picture: each is decoded when a skin is
// first drawn, its size known from the file's header before that, and two names of the
// same bytes share one decoded picture.
TEST(SkinPictures, DecodedWhenFirstDrawnAndOncePerContent)
{
    // These three skins appear in no layout, so after start-up their sizes must be known while
    // nothing has been decoded.
    for (const char* unused : {"bg-login_png", "bg-home_png", "bg-user_png"}) {
        auto* skin = dynamic_cast<SSkinImgList*>(App().GetSkin(QLatin1String(unused)));
        ASSERT_TRUE(skin) << unused;
        EXPECT_EQ(skin->GetSkinSize(), QSize(414, 736)) << unused;
        EXPECT_FALSE(skin->IsDecoded()) << unused << " is in no layout, yet was decoded";
    }

    // A fresh pool loaded from the same skin values, so nothing has drawn from it yet.
    SSkinPool pool;
    ASSERT_TRUE(SUiDef::LoadSkins(App().LoadResource(QStringLiteral("values:skin")), *App().GetFactoryMgr(), pool));
    auto* button = dynamic_cast<SSkinImgList*>(pool.Get(QStringLiteral("skin_btnswitchon")));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->IsDecoded());
    EXPECT_EQ(button->GetSkinSize(), QSize(200, 200));
    EXPECT_FALSE(button->IsDecoded()) << "the size needed the whole picture";
    QImage canvas(200, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        // Drawing state 1 into the full 200x200 rect is the first use, which decodes the picture.
        // The painter is scoped so that it ends before the canvas is read.
        button->Draw(painter, QRect(0, 0, 200, 200), 1);
    }
    EXPECT_TRUE(button->IsDecoded());
    EXPECT_NE(canvas.pixel(100, 100), 0u) << "nothing was drawn";
    // The decoded picture has the same cache key as the image loaded by name, spelled here in
    // lower case, so both are one picture.
    EXPECT_EQ(button->GetImage().cacheKey(), App().LoadImage(QStringLiteral("img:btn-switch-on")).cacheKey());

    // bg-user and bg-user_png name the same bytes and share a key, while bg-home_png has its own.
    EXPECT_EQ(App().LoadImage(QStringLiteral("IMG:bg-user")).cacheKey(),
        App().LoadImage(QStringLiteral("IMG:bg-user_png")).cacheKey());
    EXPECT_NE(App().LoadImage(QStringLiteral("IMG:bg-user")).cacheKey(),
        App().LoadImage(QStringLiteral("IMG:bg-home_png")).cacheKey());
    // ImageSize of an unknown name gives an empty size.
    EXPECT_TRUE(App().ImageSize(QStringLiteral("IMG:no-such-image")).isEmpty());
}

TEST(DefaultDir, IsTheProgramsFolderFromAnywhere)
{
    // The first character of the path-join string is the separator that DefaultDir must end with.
    const char separator = velmor::test::kPathJoin[0];
    const std::string program = platform::ProgramFileName("ui_toolkit_tests");
    const std::string before = platform::CurrentDirectory();
    // Working from a temporary folder shows that SetDefaultDir does not depend on the current
    // directory.
    velmor::test::TempDir elsewhere;
    ASSERT_TRUE(platform::SetCurrentDirectory(elsewhere.path()));
    EXPECT_TRUE(SetDefaultDir());
    std::string folder = DefaultDir();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), separator);
    // The folder plus the program's file name gives the module path, and SetDefaultDir has also
    // made that folder the current directory.
    EXPECT_EQ(folder + program, platform::ModulePath());
    EXPECT_EQ(platform::CurrentDirectory() + separator, folder);

    // With a path, SetDefaultDir changes to that folder; for a missing folder it gives false.
    EXPECT_TRUE(SetDefaultDir(elsewhere.path()));
    EXPECT_EQ(platform::CurrentDirectory(), elsewhere.path());
    EXPECT_FALSE(SetDefaultDir(elsewhere.path() + "/missing"));
    // The earlier current directory is restored so that later tests start from it.
    ASSERT_TRUE(platform::SetCurrentDirectory(before));
}

TEST(UiEngine, ReleaseDisposesOfBothParts)
{
    UiEngine engine;
    // The name is heap-allocated because ReleaseUiEngine disposes of it and nulls the pointer, as
    // it does for the application.
    engine.decoderName = new std::u16string(u"imgdecoder-gdip");
    ReleaseUiEngine(engine);
    EXPECT_EQ(engine.application, nullptr);
    EXPECT_EQ(engine.decoderName, nullptr);
}

} // namespace
