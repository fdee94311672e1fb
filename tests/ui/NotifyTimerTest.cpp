// Notify events fired on worker threads reach a window's event map on the UI thread.
#include <thread>

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include "UiTestEnv.h"
#include "app/NotifyEvents.h"
#include "ui/toolkit/EventMapReg.h"
#include "ui/toolkit/NotifyTimer.h"

namespace {

// A login-layout host window that registers its own event map; HandleEvent keeps the code of each
// EventLogin it receives and whether it ran on the application's thread.
class EventWindow final : public SHostWnd, public TAutoEventMapReg<EventWindow> {
public:
    EventWindow() : SHostWnd(QStringLiteral("LAYOUT:XML_LOGIN")) {}
    bool HandleEvent(EventArgs* e) override
    {
        // Returning false leaves events of other classes unhandled.
        if (!e->IsClass(EventLogin::GetClassName()))
            return false;
        auto* login = static_cast<EventLogin*>(e);
        codes.push_back(login->NotifyEventCode);
        // Once a single event arrives off the UI thread, this stays false.
        onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        return true;
    }
    std::vector<int> codes;
    bool onUiThread = true;
};

TEST(NotifyTimer, WorkerEventsArriveInOrderOnTheUiThread)
{
    SNotifyCenter center(CreateNotifyTimer());
    center.AddEvent<EventLogin>();
    EventWindow window;
    ASSERT_TRUE(window.Create());

    std::thread worker([] {
        for (int code = 1; code <= 5; ++code)
            RaiseNotifyEvent<EventLogin>(code, u"x");
    });
    // Joining first means all five events are raised before the window receives any, so order 1 to
    // 5 shows they are queued in order.
    worker.join();
    ASSERT_TRUE(uitest::WaitUntil([&] { return window.codes.size() == 5; }));
    EXPECT_EQ(window.codes, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(window.onUiThread);

    // Later events arm the timer again.
    std::thread([] { RaiseNotifyEvent<EventLogin>(200, u"ok"); }).join();
    ASSERT_TRUE(uitest::WaitUntil([&] { return window.codes.size() == 6; }));
    EXPECT_EQ(window.codes.back(), 200);
}

TEST(NotifyTimer, EventMapLeavesWithItsWindow)
{
    SNotifyCenter center(CreateNotifyTimer());
    center.AddEvent<EventLogin>();
    auto window = std::make_unique<EventWindow>();
    ASSERT_TRUE(window->Create());
    // The window is destroyed before the raise, so delivery must skip its event map and still
    // reach the subscriber below.
    window.reset();
    bool heard = false;
    center.Subscribe(EventLogin::EventID, [&](EventArgs*) { heard = true; });
    RaiseNotifyEvent<EventLogin>(1, u"x");
    ASSERT_TRUE(uitest::WaitUntil([&] { return heard; }));
}

} // namespace
