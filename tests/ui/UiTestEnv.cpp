/*
 * Sets up one toolkit for the whole test program and gives tests helpers to open host windows from
 * a layout name or layout text. Other helpers run the event loop until a condition holds, save
 * images, and locate a control's centre. The global environment creates the engine, then loads
 * system resources and then program resources, before any test runs. Both open helpers end in
 * Finish, which shows the window and waits until it is exposed.
 */
#include "UiTestEnv.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "BuildPaths.h"
#include "ui/UserObjectRegister.h"
#include "ui/toolkit/UiEngine.h"

namespace {

// One toolkit for the whole test program, as in the program itself.
class UiEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // When no platform is chosen the tests run offscreen, so no display is needed; a value
        // that is already set is kept.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine must exist before resources can be loaded into its application.
        engine_ = InitUiEngine(velmor::test::BinPath("ui_toolkit_tests"), &register_);
        LoadSystemResources(engine_.application);
        LoadAppResources(engine_.application);
    }
    void TearDown() override { ReleaseUiEngine(engine_); }

private:
    SUserObjectDefaultRegister register_;
    UiEngine engine_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

// Gives null when creation failed or when the shown window never became exposed; in both cases the
// unique_ptr destroys the window.
std::unique_ptr<SHostWnd> Finish(std::unique_ptr<SHostWnd> w, bool ok, bool show)
{
    if (!ok)
        return nullptr;
    if (show) {
        // The mouse starts away from every window, so none shows a hover state it did not
        // ask for.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            QCursor::setPos(screen->geometry().bottomRight());
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
    }
    return w;
}

} // namespace

namespace uitest {

std::unique_ptr<SHostWnd> OpenWindow(const QString& layoutName, bool show)
{
    auto w = std::make_unique<SHostWnd>(layoutName);
    bool ok = w->Create();
    return Finish(std::move(w), ok, show);
}

std::unique_ptr<SHostWnd> OpenWindowFromXml(const QByteArray& layout, bool show)
{
    auto w = std::make_unique<SHostWnd>(QStringLiteral("test"));
    bool ok = w->CreateFromXml(layout);
    return Finish(std::move(w), ok, show);
}

bool WaitUntil(const std::function<bool()>& cond, int boundMs)
{
    return QTest::qWaitFor(cond, boundMs);
}

QString SaveArtefact(const QImage& image, const QString& name)
{
    QString dir = qEnvironmentVariable("VELMOR_ARTEFACTS");
    // With the variable unset nothing is written, and the empty path says so.
    if (dir.isEmpty())
        return {};
    QDir().mkpath(dir);
    QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // An empty path is also returned when the save fails.
    return image.save(path) ? path : QString();
}

QPoint CentreInHost(const QWidget* control)
{
    // Maps the control's centre from its own coordinates into those of its top-level window.
    return control->mapTo(control->window(), control->rect().center());
}

} // namespace uitest
