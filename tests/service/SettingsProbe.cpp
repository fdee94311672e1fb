// One start of the settings code in a process of its own, as the program makes it: the
// load when the login window opens, then (given an address and a password) a sign-in that
// fails on a closed port and saves what was typed. Prints what the load gave.
//   settings_probe <start folder with Data> [<e-mail> <password>]
// With --blocked-store first, the save meets a secret store that never answers (a keyring
// waiting on its unlock prompt); the probe says "store entered" and ends, as the program
// does, on SIGINT, SIGTERM or SIGHUP.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <poll.h>

#include "PolledNotifyTimer.h"
#include "app/App.h"
#include "app/Logger.h"
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"
#include "platform/SecretStore.h"
#include "platform/TerminationSignals.h"
#include "service/ManageNetWork.h"
#include "service/NetWork.h"

namespace {

class NeverAnsweringStore final : public platform::ISecretStore {
public:
    bool Store(const std::string&, const std::string&) override
    {
        std::printf("store entered\n");
        std::fflush(stdout);
        std::unique_lock lock(lock_);
        never_.wait(lock, [] { return false; });
        return true;
    }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }

private:
    std::mutex lock_;
    std::condition_variable never_;
};

} // namespace

int main(int argc, char** argv)
{
    const bool blocked = argc > 1 && std::string(argv[1]) == "--blocked-store";
    if (blocked) {
        --argc;
        ++argv;
        platform::TerminationSignals::Install();
    }
    if (argc != 2 && argc != 4)
        return 2;
    new Logger();
    auto* app = new CApp();
    app->CreateMembers();
    app->InitDirectories(std::string(argv[1]));
    auto timer = std::make_unique<PolledNotifyTimer>();
    PolledNotifyTimer* ticks = timer.get();
    auto* center = new SNotifyCenter(std::move(timer));
    auto* manager = new service::CManageNetWork();
    if (blocked)
        manager->SetSecretStore(std::make_unique<NeverAnsweringStore>());
    auto client = std::make_unique<service::CNetWork>();
    client->SetLimits({.retryPause = std::chrono::milliseconds(0)});
    client->SetHost("127.0.0.1:1");
    // The settings' secret-store part ends on a service worker.
    bool loaded = false;
    center->Subscribe(EventSettings::EventID, [&](EventArgs*) { loaded = true; });
    manager->Init(std::move(client));
    for (int i = 0; i < 6000 && !loaded; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ticks->TakeDue())
            center->OnTimer();
    }
    if (!loaded)
        return 4;
    std::printf("loaded username=[%s] password=[%s]\n", manager->GetUserName().c_str(), manager->GetPassword().c_str());

    int status = 0;
    if (argc == 4) {
        bool saved = false;
        center->Subscribe(EventLogin::EventID, [&](EventArgs*) { saved = true; });
        manager->PostLogin(argv[2], argv[3]);
        for (int i = 0; i < 6000 && !saved && !blocked; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ticks->TakeDue())
                center->OnTimer();
        }
        status = saved ? 0 : 3;
    }
    if (blocked) {
        pollfd signals{platform::TerminationSignals::Descriptor(), POLLIN, 0};
        while (poll(&signals, 1, -1) != 1) {
        }
        status = 0;
    }
    std::fflush(stdout);
    manager->Stop();
    delete center;
    delete manager;
    delete app;
    delete Logger::getSingletonPtr();
    return status;
}
