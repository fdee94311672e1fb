/*
 * Sets up a portable-mode CApp, a notify centre driven by a test-polled timer, and the network
 * manager for each test, recording every delivered event of seven classes into `seen`.
 * WaitForEvent pumps due ticks on the test's thread and hands each recorded event out at most
 * once, tracked by `taken`.
 */
#include "ServiceFixture.h"

#include <sys/stat.h>

#include "ChildProcess.h"
#include "app/NotifyEvents.h"

ServiceFixture::ServiceFixture()
{
    mkdir(start.file("Data").c_str(), 0700); // portable mode keeps everything in the test's folder
    app = new CApp();
    app->CreateMembers();
    app->InitDirectories(start.path());
    // The centre owns the timer; `timer` stays valid only until `center` is deleted.
    auto t = std::make_unique<PolledNotifyTimer>();
    timer = t.get();
    center = new SNotifyCenter(std::move(t));
    manager = new service::CManageNetWork();
    for (int id : {EventLogin::EventID, EventDoWNload::EventID, EventNodeList::EventID, EventVerions::EventID,
             EventSysconfig::EventID, EventAUTH::EventID, EventSettings::EventID}) {
        center->Subscribe(id, [this](EventArgs* e) {
            // Code and text are placeholders filled from the payload below.
            SeenEvent s{e->GetObjectClass(), 0, {}};
            const NotifyPayload* payload = PayloadOf(e);
            s.code = payload->NotifyEventCode;
            s.text = payload->text;
            if (e->IsClass(EventVerions::GetClassName()))
                s.versionUpdate = static_cast<EventVerions*>(e)->versionUpdate;
            seen.push_back(s);
        });
    }
}

ServiceFixture::~ServiceFixture()
{
    // The order of the program's teardown: the pool before the centre, the client after.
    manager->Stop();
    delete center;
    delete manager;
    delete app;
}

SeenEvent ServiceFixture::WaitForEvent(const std::string& cls, std::chrono::seconds bound)
{
    // Returned when the wait times out: code -9999 and "no event".
    SeenEvent found{"", -9999, u"no event"};
    bool ok = velmor::test::WaitFor(
        [&] {
            if (timer->TakeDue())
                center->OnTimer();
            // New entries start untaken, so two waits for one class need two events.
            taken.resize(seen.size(), false);
            for (size_t i = 0; i < seen.size(); ++i) {
                if (!taken[i] && seen[i].cls == cls) {
                    taken[i] = true;
                    found = seen[i];
                    return true;
                }
            }
            return false;
        },
        bound);
    EXPECT_TRUE(ok) << "no " << cls;
    return found;
}

std::string ServiceFixture::SettingsPath() const
{
    return start.file("Data/Orvanta.json");
}
