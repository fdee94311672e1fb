// Resident memory of the program's own work at 10,000 nodes: sign in, then cycles of a
// node-list refresh, a connect and a disconnect, on the real service workers and
// connection workers against the test service and the stand-in core under the program's
// core host. Prints the resident set after each cycle and the ratio of the last to the
// first, and how long each connect took beside the full write alone. Not a test: the
// figures are for reading.
//
// usage: memory_cycles [--nodes N] [--cycles N] [--no-heap-policy]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "PolledNotifyTimer.h"
#include "TempDir.h"
#include "TestService.h"
#include "app/App.h"
#include "app/NotifyEvents.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "core/SystemProxy.h"
#include "platform/AppIdentity.h"
#include "platform/FileSystem.h"
#include "platform/HeapPolicy.h"
#include "platform/Process.h"
#include "platform/SecretStore.h"
#include "service/ManageNetWork.h"
#include "service/NetWork.h"
#include "service/records/NodeListResult.h"

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

// The fixture's nodes repeated to `count`, each with a name and id of its own, all offered
// to the fixture's account.
std::string BigFixture(size_t count)
{
    json fixture = json::parse(velmor::test::ReadFile(velmor::test::SourcePath("tools/test_service/fixture.json")));
    const json base = fixture["nodes"];
    json nodes = json::array();
    for (size_t i = 0; i < count; ++i) {
        json node = base[i % base.size()];
        node["id"] = i + 1;
        node["name"] = node["name"].get<std::string>() + " #" + std::to_string(i);
        node.erase("vless");
        nodes.push_back(std::move(node));
    }
    fixture["nodes"] = std::move(nodes);
    for (json& account : fixture["accounts"])
        account.erase("node_ids");
    return fixture.dump();
}

struct Seen {
    std::string cls;
    int32_t code;
};

} // namespace

int main(int argc, char** argv)
{
    size_t nodeCount = 10000;
    int cycles = 5;
    bool policy = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--nodes" && i + 1 < argc)
            nodeCount = std::stoul(argv[++i]);
        else if (arg == "--cycles" && i + 1 < argc)
            cycles = std::stoi(argv[++i]);
        else if (arg == "--no-heap-policy")
            policy = false;
        else {
            std::fprintf(stderr, "usage: memory_cycles [--nodes N] [--cycles N] [--no-heap-policy]\n");
            return 2;
        }
    }
    // As the program's entry does, before any thread.
    if (policy)
        platform::BoundHeap();

    velmor::test::TempDir work;
    velmor::test::WriteFile(work.file("fixture.json"), BigFixture(nodeCount));
    velmor::test::TestService svc({"--fixture", work.file("fixture.json")});
    // The desktop proxy goes to a private key file, never the user's settings.
    setenv("XDG_CONFIG_HOME", work.path().c_str(), 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);

    std::filesystem::create_directory(work.file("Data"));
    CApp app;
    app.CreateMembers();
    app.InitDirectories(work.path());
    app.CreateConfigDir();
    platform::OpenDirectoryLocked(work.file("Data"));
    platform::SetAppUserModelId(u"com.orvanta.velmor");
    const std::string saved = platform::CurrentDirectory();
    platform::SetCurrentDirectory(velmor::test::BinDir());

    auto timerOwned = std::make_unique<PolledNotifyTimer>();
    PolledNotifyTimer* timer = timerOwned.get();
    auto* center = new SNotifyCenter(std::move(timerOwned));
    std::vector<Seen> seen;
    size_t taken = 0;
    for (int id : {EventLogin::EventID, EventNodeList::EventID, EventConnect::EventID}) {
        center->Subscribe(id, [&seen](EventArgs* e) { seen.push_back({e->GetObjectClass(), PayloadOf(e)->NotifyEventCode}); });
    }
    // Ticks the centre as the UI thread would until an event of the class arrives.
    auto next = [&](const std::string& cls) -> int32_t {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (timer->TakeDue())
                center->OnTimer();
            for (; taken < seen.size(); ++taken) {
                if (seen[taken].cls == cls)
                    return seen[taken++].code;
            }
            std::this_thread::sleep_for(2ms);
        }
        std::fprintf(stderr, "memory_cycles: no %s; seen:", cls.c_str());
        for (const Seen& e : seen)
            std::fprintf(stderr, " %s=%d", e.cls.c_str(), e.code);
        std::fprintf(stderr, "\n");
        std::exit(1);
    };

    auto* manager = new service::CManageNetWork();
    auto client = std::make_unique<service::CNetWork>();
    client->SetHost(svc.hostSpec().c_str());
    manager->SetSecretStore(std::make_unique<platform::MemorySecretStore>());
    manager->Init(std::move(client));
    manager->PostLogin("demo@velmor.test", "velmor-demo");
    if (next("on_event_login") != 200)
        return 1;

    CProcessManager processes;
    processes.SetModule(velmor::test::BinPath("velmor"));
    auto config = std::make_unique<CLashConfig>();
    if (!config->WriteBaseConfig())
        return 1;
    config->StartCore();
    auto connect = std::make_unique<CConnectMage>();
    connect->SetConfig(config.get());
    connect->EnsureApi();

    ClashApi probe(config->GetControllerPort(), config->GetControllerSecret());
    std::string firstNode;
    auto until = [](const auto& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    };

    std::printf("nodes %zu, heap policy %s\n", nodeCount, policy ? "on" : "off");
    std::vector<long> rss;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        manager->PostNodeList();
        const int32_t listed = next("on_event_nodelist");
        {
            auto records = app.ReadRecords();
            if (app.GetNodeList()->nodes.empty())
                return 1;
            firstNode = app.GetNodeList()->nodes.front().name;
        }
        const auto connectStart = std::chrono::steady_clock::now();
        connect->PostConnect();
        const int32_t on = next("on_event_connect");
        const double connectMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - connectStart).count();
        connect->PostDisconnect();
        // A disconnect reports only a failure; it is done once the core no longer knows
        // the group.
        const bool off = until([&] { return !probe.SelectProxy(firstNode); });
        // The workers give memory back once they go idle, right after their task.
        std::this_thread::sleep_for(300ms);
        rss.push_back(StatusKb("VmRSS:"));
        // The share of the connect that the full write takes: the same write once more.
        const auto writeStart = std::chrono::steady_clock::now();
        config->WriteFullConfig();
        const double writeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - writeStart).count();
        std::printf("cycle %d: node list %d, connect %d in %.0f ms (its full write alone %.1f ms, %.0f%%), disconnect %s, "
                    "resident %.1f MB\n",
            cycle, listed, on, connectMs, writeMs, 100 * writeMs / connectMs, off ? "done" : "not seen",
            static_cast<double>(rss.back()) / 1024);
        std::fflush(stdout);
    }
    std::printf("last/first resident: %.2f (peak %.1f MB)\n", static_cast<double>(rss.back()) / static_cast<double>(rss.front()),
        static_cast<double>(StatusKb("VmHWM:")) / 1024);

    ClearSystemProxy();
    processes.RequestStop();
    if (auto core = processes.GetCoreProcess(); core.process)
        core.process->WaitForExit(3000);
    processes.Close();
    connect->StopTasks();
    config.reset();
    connect.reset();
    manager->Stop();
    delete center;
    delete manager;
    platform::SetCurrentDirectory(saved);
    return 0;
}
