/*
 * Checks the notification centre. Workers raise events from any thread; the centre queues them and
 * arms its timer, and the UI thread delivers the whole queue in firing order when it calls
 * OnTimer. Only ids added with AddEvent are delivered. Each event goes first to the handlers
 * subscribed to its id, then to the registered event maps in registration order, until one returns
 * true. The event types' ids, names and class tests are checked separately.
 */
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "PolledNotifyTimer.h"

using velmor::test::WaitFor;

namespace {

// The UI thread of these tests: the timer marks a tick as due; the test runs it.
struct CenterFixture : ::testing::Test {
    // The centre owns the timer; the raw pointer is kept so the tests can poll whether a tick is
    // due and then run it by hand.
    CenterFixture()
    {
        auto t = std::make_unique<PolledNotifyTimer>();
        timer = t.get();
        center = new SNotifyCenter(std::move(t));
    }
    // The centre is deleted after each case; the last test asserts that no centre remains.
    ~CenterFixture() override { delete center; }

    PolledNotifyTimer* timer;
    SNotifyCenter* center;
};

TEST_F(CenterFixture, EventsFromTwoWorkersArriveInFiringOrderInOneTick)
{
    center->AddEvent<EventLogin>();
    std::vector<std::u16string> got;
    center->Subscribe(EventLogin::EventID, [&](EventArgs* e) { got.push_back(static_cast<EventLogin*>(e)->text); });

    // The second worker fires only after the first one's event is queued.
    std::atomic<bool> firstFired{false};
    std::thread a([&] {
        RaiseNotifyEvent<EventLogin>(200, u"first");
        firstFired = true;
    });
    std::thread b([&] {
        while (!firstFired.load())
            std::this_thread::yield();
        RaiseNotifyEvent<EventLogin>(0, u"second");
    });
    a.join();
    b.join();

    EXPECT_TRUE(got.empty()); // nothing before the tick
    // TakeDue consumes the pending tick: true here and false after the tick shows that two raises
    // armed the timer only once.
    ASSERT_TRUE(timer->TakeDue());
    center->OnTimer();
    EXPECT_EQ(got, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_FALSE(timer->TakeDue()); // armed once for the whole batch
}

TEST_F(CenterFixture, ManyWorkersFiringConcurrentlyLoseNothing)
{
    center->AddEvent<EventNodeList>();
    std::atomic<int> delivered{0};
    center->Subscribe(EventNodeList::EventID, [&](EventArgs*) { ++delivered; });
    constexpr int kWorkers = 4, kEach = 250;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([] {
            for (int i = 0; i < kEach; ++i)
                RaiseNotifyEvent<EventNodeList>(i, u"");
        });
    }
    // The UI thread ticks whenever a tick is due, while the workers fire.
    ASSERT_TRUE(WaitFor([&] {
        // Each poll runs at most one due tick; delivery is complete when 4 × 250 = 1000 events
        // have arrived, so the timer must be armed again while the workers keep firing.
        if (timer->TakeDue())
            center->OnTimer();
        return delivered.load() == kWorkers * kEach;
    }));
    for (auto& w : workers)
        w.join();
}

TEST_F(CenterFixture, UnregisteredIdsAreDroppedAndTheFirstNameStays)
{
    int handled = 0;
    center->Subscribe(EventClashPreOceeQut::EventID, [&](EventArgs*) { ++handled; });
    RaiseNotifyEvent<EventClashPreOceeQut>(200, u"");
    // The id was never added, so the tick drops the event and the subscriber is not called.
    center->OnTimer();
    EXPECT_EQ(handled, 0);

    EXPECT_TRUE(center->AddEvent<EventSysconfig>());
    EXPECT_FALSE(center->AddEvent<EventConnect>()); // same id: changes nothing
    // Both types use 10001005, so the name kept is the class name of the one added first.
    EXPECT_EQ(center->RegisteredName(10001005), "on_event_sysconfig");
}

TEST_F(CenterFixture, OneWindowHandlesEachEventAndSharedIdsAreToldApartByClass)
{
    center->AddEvent<EventSysconfig>();
    // Like the login and main windows: both handle 10001005, each acts on its own class.
    std::vector<std::string> loginActed, mainActed;
    struct Window : IEventMap {
        Window(const char* cls, std::vector<std::string>& acted) : cls(cls), acted(acted) {}
        // Claims every event with id 10001005 by returning true, but records it only when the
        // event's class is this window's own.
        bool HandleNotifyEvent(EventArgs* e) override
        {
            if (e->GetID() != 10001005)
                return false;
            if (e->IsClass(cls))
                acted.push_back(e->GetObjectClass());
            return true;
        }
        const char* cls;
        std::vector<std::string>& acted;
    } login("on_event_sysconfig", loginActed), main("on_event_connect", mainActed);
    center->RegisterEventMap(&login);
    center->RegisterEventMap(&main);

    RaiseNotifyEvent<EventSysconfig>(200, u"");
    RaiseNotifyEvent<EventConnect>(2, u"连接成功");
    center->OnTimer();
    // The first window takes both (bubbling stops there) and acts only on its own class.
    EXPECT_EQ(loginActed, std::vector<std::string>{"on_event_sysconfig"});
    EXPECT_TRUE(mainActed.empty());

    // With the login window gone, the main window is the first map to see the event, and it
    // records its own class.
    center->UnregisterEventMap(&login);
    RaiseNotifyEvent<EventConnect>(2, u"连接成功");
    center->OnTimer();
    EXPECT_EQ(mainActed, std::vector<std::string>{"on_event_connect"});
}

TEST_F(CenterFixture, SubscribedHandlersComeBeforeEventMaps)
{
    center->AddEvent<EventAUTH>();
    std::vector<std::string> order;
    struct Map : IEventMap {
        explicit Map(std::vector<std::string>& o) : order(o) {}
        bool HandleNotifyEvent(EventArgs*) override
        {
            order.push_back("map");
            return true;
        }
        std::vector<std::string>& order;
    } map(order);
    center->RegisterEventMap(&map);
    center->Subscribe(EventAUTH::EventID, [&](EventArgs*) { order.push_back("handler"); });
    RaiseNotifyEvent<EventAUTH>(200, u"");
    center->OnTimer();
    // Each map ends delivery by returning true, so the order shows the subscribed handler ran
    // before any map.
    EXPECT_EQ(order, (std::vector<std::string>{"handler", "map"}));
}

TEST(NotifyEvents, ClassTestAndIdentity)
{
    EventVerions version;
    EventConnect connect;
    struct Case {
        const EventArgs* event;
        const char* name;
        bool expected;
    } cases[] = {
        {&version, "on_event_version", true},
        {&version, "eventargs", true},
        {&version, "on_event_connect", false},
        {&version, "ON_EVENT_VERSION", false},
        {&version, "on_event_versio", false},
        {&connect, "on_event_connect", true},
        {&connect, "on_event_sysconfig", false},
    };
    // IsClass is true for the event's own class name and for "eventargs", and it is exact and
    // case-sensitive: a prefix or an upper-case name fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.event->IsClass(c.name), c.expected) << c.name;

    struct Identity {
        const EventArgs& event;
        int id;
        const char* name;
    };
    EventLogin l; EventDoWNload d; EventNodeList n; EventClashPreOceeQut q; EventSysconfig s; EventAUTH a;
    const Identity ids[] = {
        {l, 10001000, "on_event_login"}, {d, 10001001, "on_event_download"},
        {n, 10001002, "on_event_nodelist"}, {q, 10001003, "on_event_clash_qut"},
        {version, 10001004, "on_event_version"}, {connect, 10001005, "on_event_connect"},
        {s, 10001005, "on_event_sysconfig"}, {a, 10001008, "on_event_auth"},
    };
    // For every event here the name and the object class are the same string, the object type is
    // -1 and bubbling is on.
    for (const auto& i : ids) {
        EXPECT_EQ(i.event.GetID(), i.id);
        EXPECT_STREQ(i.event.GetName(), i.name);
        EXPECT_STREQ(i.event.GetObjectClass(), i.name);
        EXPECT_EQ(i.event.GetObjectType(), -1);
        EXPECT_TRUE(i.event.bubbleUp);
    }
}

TEST(NotifyEvents, WithoutACentreARaisedEventIsDropped)
{
    // Outside the fixture no centre exists, so the raise below has nowhere to queue.
    ASSERT_EQ(SNotifyCenter::getSingletonPtr(), nullptr);
    RaiseNotifyEvent<EventLogin>(200, u"nobody listens"); // must neither crash nor leak
}

} // namespace
