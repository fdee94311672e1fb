// Every service task against the test service, with its event code and text.
#include "ServiceFixture.h"

#include <condition_variable>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestService.h"
#include "app/NotifyEvents.h"
#include "platform/SecretStore.h"
#include "service/NetWork.h"
#include "service/records/AccountInfo.h"
#include "service/records/NodeListResult.h"
#include "service/records/SystemConfig.h"

using namespace std::chrono_literals;
using nlohmann::json;
using velmor::test::TestService;

namespace {

class TaskFixture : public ServiceFixture {
protected:
    TaskFixture()
    {
        // The client gets a 10 ms retry pause so retrying tests finish quickly; net keeps a
        // non-owning pointer to it after ownership moves into the manager, for later SetLimits
        // calls.
        auto client = std::make_unique<service::CNetWork>();
        client->SetLimits({.retryPause = 10ms});
        client->SetHost(svc.hostSpec().c_str());
        net = client.get();
        manager->SetSecretStore(std::make_unique<platform::MemorySecretStore>());
        manager->Init(std::move(client));
        // Init reports the loaded settings through on_event_settings; waiting for it here keeps
        // that event from being taken by a test's first WaitForEvent.
        WaitForEvent("on_event_settings");
    }

    // Signs the demo account in and forgets the requests that took.
    void SignIn()
    {
        manager->PostLogin("demo@velmor.test", "velmor-demo");
        ASSERT_EQ(WaitForEvent("on_event_login").code, 200);
        // Clears the service's recorded requests, so a test's counts start after the sign-in.
        svc.reset();
    }

    // Counts recorded requests whose path matches exactly; each comparison adds 0 or 1.
    int CountRequests(const std::string& path)
    {
        int n = 0;
        for (const auto& r : json::parse(svc.requests()))
            n += r["path"] == path;
        return n;
    }

    TestService svc;
    service::CNetWork* net = nullptr;
};

// Uses the bare fixture with no Init, so every post is dropped; even driving the timer by hand
// surfaces no event.
TEST_F(ServiceFixture, PostsBeforeInitDoNothing)
{
    manager->PostLogin("demo@velmor.test", "velmor-demo");
    manager->PostNodeList();
    manager->PostAuth();
    EXPECT_EQ(manager->GetUserName(), "");
    // A few ticks pass without any event.
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(20ms);
        // Queued events are handed out only on a due tick, so any event a post had queued would
        // show up in seen here.
        if (timer->TakeDue())
            center->OnTimer();
    }
    EXPECT_TRUE(seen.empty());
}

TEST_F(TaskFixture, LoginFillsTheAccountSavesTheSettingsAndReports200)
{
    manager->PostLogin("demo@velmor.test", "velmor-demo");
    SeenEvent e = WaitForEvent("on_event_login");
    EXPECT_EQ(e.code, 200);
    EXPECT_EQ(e.text, u"");
    {
        auto lock = app->ReadRecords();
        EXPECT_FALSE(app->GetAccountInfo()->access_token.empty());
        EXPECT_FALSE(app->GetSystemConfig()->user_login_url.empty());
    }
    std::string file = velmor::test::ReadFile(SettingsPath());
    // The settings are written as JSON with four-space indents and CRLF line ends, and the
    // password is saved empty.
    EXPECT_EQ(file, "{\r\n    \"password\": \"\",\r\n    \"username\": \"demo@velmor.test\"\r\n}\r\n");
}

TEST_F(TaskFixture, LoginOutcomes)
{
    // Each case may set one service fault, then logs in and checks the event code and whether the
    // token moved off the "old" marker: -1 carries the service's message, -2 a refused
    // configuration with the login accepted, -3 a refused login, and 0 a dropped connection.
    struct Case {
        const char* what;
        const char* fault; // nullptr: none
        const char* password;
        int32_t code;
        bool tokenReplaced;
    } cases[] = {
        {"wrong password: the service's message", nullptr, "wrong", -1, false},
        {"configuration refused 445, login accepted", R"({"path":"/api/client/v3/getconfig","status":445,"times":1})",
            "velmor-demo", -2, true},
        {"login refused 446", R"({"path":"/api/client/v3/login","status":446})", "velmor-demo", -3, false},
        {"login dropped", R"({"path":"/api/client/v3/login","drop":true})", "velmor-demo", 0, false},
        // Nothing before the first NUL byte: no account was read, so no sign-in.
        {"login reply led by a NUL byte", R"({"path":"/api/client/v3/login","body":"\u0000{\"ret\":1}"})",
            "velmor-demo", -1, false},
    };
    for (const auto& c : cases) {
        // Resetting the service and planting "old" in each round makes tokenReplaced depend only
        // on this round's login.
        svc.reset();
        {
            auto lock = app->WriteRecords();
            app->GetAccountInfo()->access_token = "old";
        }
        if (c.fault) {
            ASSERT_TRUE(svc.control(c.fault)) << c.what;
        }
        manager->PostLogin("demo@velmor.test", c.password);
        SeenEvent e = WaitForEvent("on_event_login");
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_FALSE(e.text.empty()) << c.what;
        // Only the NUL-led case has a fixed text; the other cases need only a non-empty one.
        if (c.fault && std::string(c.fault).find("u0000") != std::string::npos) {
            EXPECT_EQ(e.text, records::AccountInfo::kUnreadableLogin) << c.what;
        }
        auto lock = app->ReadRecords();
        EXPECT_EQ(app->GetAccountInfo()->access_token != "old", c.tokenReplaced) << c.what;
    }
    // The credentials are saved whatever the outcome.
    EXPECT_NE(velmor::test::ReadFile(SettingsPath()).find("demo@velmor.test"), std::string::npos);
}

TEST_F(TaskFixture, RegisterReportsThroughTheLoginEvent)
{
    manager->PostRegister("fresh@velmor.test", "fresh-pass");
    SeenEvent e = WaitForEvent("on_event_login");
    EXPECT_EQ(e.code, 200);
    // The service now refuses the address as taken, and the refusal arrives as -1 through the same
    // login event.
    manager->PostRegister("fresh@velmor.test", "fresh-pass"); // the address is taken now
    EXPECT_EQ(WaitForEvent("on_event_login").code, -1);
}

TEST_F(TaskFixture, SystemConfigurationVersionAndAccountCheck)
{
    manager->PostSysConfig();
    EXPECT_EQ(WaitForEvent("on_event_sysconfig").code, 200);

    // ASSERT_NO_FATAL_FAILURE ends the test when an ASSERT inside SignIn fails.
    ASSERT_NO_FATAL_FAILURE(SignIn());

    manager->PostVersion();
    SeenEvent v = WaitForEvent("on_event_version");
    EXPECT_EQ(v.code, 200);
    EXPECT_EQ(v.text, u"有新版本,点我升级");

    // A ret code and message from authUser pass through as the event's code and text; a malformed
    // reply gives -1 with some non-empty text, which is not pinned.
    struct Case {
        const char* fault;
        int32_t code;
        std::u16string text;
    } auth[] = {
        {nullptr, 200, u""},
        {R"({"path":"/api/client/v3/authUser","ret":2,"msg":"套餐已过期"})", 2, u"套餐已过期"},
        {R"({"path":"/api/client/v3/authUser","malformed":true})", -1, u""},
    };
    for (const auto& c : auth) {
        svc.reset();
        if (c.fault) {
            ASSERT_TRUE(svc.control(c.fault));
        }
        manager->PostAuth();
        SeenEvent e = WaitForEvent("on_event_auth");
        EXPECT_EQ(e.code, c.code) << (c.fault ? c.fault : "none");
        if (c.code != -1) {
            EXPECT_EQ(e.text, c.text);
        } else {
            EXPECT_FALSE(e.text.empty());
        }
    }
}

TEST_F(TaskFixture, NodeListLogsInAgainOnceWhenTheTokenIsRefusedOnce)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    svc.reset();
    // times:1 refuses only the first nodes request, so one re-login and a second nodes request are
    // expected.
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","status":401,"times":1})"));
    manager->PostNodeList();
    SeenEvent e = WaitForEvent("on_event_nodelist");
    EXPECT_EQ(e.code, 200);
    EXPECT_EQ(e.text, u"");
    EXPECT_EQ(CountRequests("/api/client/v3/login"), 1);
    EXPECT_EQ(CountRequests("/api/client/v4/nodes"), 2);
    auto lock = app->ReadRecords();
    EXPECT_FALSE(app->GetNodeList()->nodes.empty());
}

TEST_F(TaskFixture, NodeListGivesUpAfterThreeReLogins)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Runs once with re-logins accepted and once with every login refused 445. Either way there
    // are three re-logins and four refused node lists, ending with 401 and a fixed text.
    for (const char* loginFault : {static_cast<const char*>(nullptr), R"({"path":"/api/client/v3/login","status":445})"}) {
        svc.reset();
        ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","status":401})"));
        if (loginFault) {
            ASSERT_TRUE(svc.control(loginFault));
        }
        manager->PostNodeList();
        SeenEvent e = WaitForEvent("on_event_nodelist");
        EXPECT_EQ(e.code, 401);
        EXPECT_EQ(e.text, u"鉴权失败,需要重新登录");
        EXPECT_EQ(CountRequests("/api/client/v3/login"), 3);
        EXPECT_EQ(CountRequests("/api/client/v4/nodes"), 4);
    }
}

TEST_F(TaskFixture, NodeListRetriesUntilTheServiceAnswers)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    svc.reset();
    // With the fixture's 10 ms pause, three 503 replies and then a good one make four nodes
    // requests.
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","status":503,"times":3})"));
    manager->PostNodeList();
    SeenEvent e = WaitForEvent("on_event_nodelist");
    EXPECT_EQ(e.code, 200);
    EXPECT_EQ(e.text, u""); // not the error of an earlier attempt
    EXPECT_EQ(CountRequests("/api/client/v4/nodes"), 4);
}

// A node list that keeps failing holds the client only for its requests: an account
// check queued meanwhile goes between two attempts, within one retry pause.
TEST_F(TaskFixture, AnAccountCheckIsAnsweredBetweenTwoAttemptsOfARetryingNodeList)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // The pause is far longer than the auth event should take, so meeting the bound shows the
    // check did not wait out a pause.
    const auto pause = 10s;
    net->SetLimits({.retryPause = pause});
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","status":503})"));
    manager->PostNodeList();
    // Waiting for the first attempt makes the account check arrive while the node list sits in its
    // retry pause.
    ASSERT_TRUE(velmor::test::WaitFor([&] { return CountRequests("/api/client/v4/nodes") >= 1; }));
    const auto posted = std::chrono::steady_clock::now();
    manager->PostAuth();
    SeenEvent e = WaitForEvent("on_event_auth");
    EXPECT_LT(std::chrono::steady_clock::now() - posted, pause);
    EXPECT_EQ(e.code, 200);
    // The check went out before the node list's next attempt, not after it.
    EXPECT_LE(CountRequests("/api/client/v4/nodes"), 2);
    // Stopping ends the still-retrying node list, which then reports code 0.
    manager->Stop();
    EXPECT_EQ(WaitForEvent("on_event_nodelist").code, 0);
}

TEST_F(TaskFixture, TeardownEndsARetryingNodeListPromptly)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // A 60 s delay keeps the nodes request in flight while Stop runs; only aborting it can meet
    // the 10 s bound below.
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","delay_ms":60000})"));
    manager->PostNodeList();
    ASSERT_TRUE(velmor::test::WaitFor([&] { return CountRequests("/api/client/v4/nodes") >= 1; }));
    auto before = std::chrono::steady_clock::now();
    manager->Stop(); // aborts the request in flight instead of waiting for it
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
    EXPECT_EQ(WaitForEvent("on_event_nodelist").code, 0);
}

TEST_F(TaskFixture, ARefusedNodeListLeavesNoNodeToOffer)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    manager->PostNodeList();
    ASSERT_EQ(WaitForEvent("on_event_nodelist").code, 200);
    {
        auto lock = app->ReadRecords();
        ASSERT_FALSE(app->GetNodeList()->nodes.empty());
    }
    // The traffic is used up: the service refuses the list (and still sends its nodes).
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v4/nodes","ret":0,"msg":"流量已用完"})"));
    manager->PostNodeList();
    SeenEvent e = WaitForEvent("on_event_nodelist");
    EXPECT_EQ(e.code, -1);
    EXPECT_EQ(e.text, u"流量已用完");
    auto lock = app->ReadRecords();
    EXPECT_TRUE(app->GetNodeList()->nodes.empty());
}

// A secret store whose Store never returns until the test lets it: a keyring waiting on
// its unlock prompt.
class BlockingSecretStore final : public platform::ISecretStore {
public:
    // The state shared between the store and the test, always read and written under lock: entered
    // says Store has been called, and released lets it return.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
    };
    explicit BlockingSecretStore(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    bool Store(const std::string&, const std::string&) override
    {
        std::unique_lock lock(gate_->lock);
        gate_->entered = true;
        gate_->changed.notify_all();
        // The predicate covers spurious wake-ups and a release made before the wait starts.
        gate_->changed.wait(lock, [&] { return gate_->released; });
        return true;
    }
    std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }

private:
    std::shared_ptr<Gate> gate_;
};

TEST_F(TaskFixture, TeardownDoesNotWaitForASecretStoreThatNeverAnswers)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    const std::string before = velmor::test::ReadFile(SettingsPath());
    auto gate = std::make_shared<BlockingSecretStore::Gate>();
    manager->SetSecretStore(std::make_unique<BlockingSecretStore>(gate));
    // Let the blocked call end with the test, whatever its outcome.
    struct Release {
        std::shared_ptr<BlockingSecretStore::Gate> gate;
        ~Release()
        {
            std::lock_guard lock(gate->lock);
            gate->released = true;
            gate->changed.notify_all();
        }
    } release{gate};

    // A new password makes the login save credentials, which reaches Store and blocks there.
    manager->PostLogin("demo@velmor.test", "another-password");
    {
        std::unique_lock lock(gate->lock);
        ASSERT_TRUE(gate->changed.wait_for(lock, 60s, [&] { return gate->entered; }));
    }
    // The store call never returns: the teardown goes on without it.
    std::promise<void> stopped;
    // Stop runs on its own thread so that a hang shows up as a timed-out future instead of a stuck
    // test.
    std::thread stop([&] {
        manager->Stop();
        stopped.set_value();
    });
    const bool ended = stopped.get_future().wait_for(60s) == std::future_status::ready;
    // If Stop hung, releasing the gate lets Store and then Stop return, so the join below cannot
    // block forever.
    if (!ended) {
        std::lock_guard lock(gate->lock);
        gate->released = true;
        gate->changed.notify_all();
    }
    stop.join();
    EXPECT_TRUE(ended) << "the teardown waited for the secret store";
    // The password stays where it was: the file is as the sign-in before left it.
    EXPECT_EQ(velmor::test::ReadFile(SettingsPath()), before);
}

TEST_F(TaskFixture, ConcurrentTasksEachReportTheirOwnOutcome)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // Only the version request fails. Its event must carry code 0 and the status line while the
    // node list and auth requests run at the same time, showing that outcomes are not mixed
    // between tasks.
    ASSERT_TRUE(svc.control(R"({"path":"/api/client/v3/version","status":500})"));
    manager->PostNodeList();
    manager->PostVersion();
    manager->PostAuth();
    SeenEvent version = WaitForEvent("on_event_version");
    // The version's own failure, not another request's outcome.
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.text, u"HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(WaitForEvent("on_event_auth").code, 200);
}

} // namespace
