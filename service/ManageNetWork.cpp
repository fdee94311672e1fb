/*
 * Turns UI requests into tasks on a pool of service workers; each task calls the shared service
 * client, reads the reply into CApp's records and raises one notify event carrying a ServiceResult
 * code and text. The Post methods store what a task needs (credentials, the node-list flag) before
 * queueing it. A task holds the client's Session across each request and the error reads that
 * follow, then lets go before parsing, so other workers can use the client while records are
 * written. Stop must run before the client goes: it aborts the request in flight, then stops the
 * pool.
 */
#include "ManageNetWork.h"

#include "app/App.h"
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"
#include "platform/SecretStore.h"
#include "service/NetWork.h"
#include "service/records/AccountInfo.h"
#include "service/records/NodeListResult.h"
#include "service/records/SystemConfig.h"
#include "service/records/VersionInfo.h"

namespace service {

namespace {

// Fixed event texts: the first for a node-list task that gave up logging in again, the second for
// a version check that succeeded, the third for a failed download.
const char16_t kReloginGivenUpText[] = u"鉴权失败,需要重新登录";
const char16_t kNewVersionText[] = u"有新版本,点我升级";
const char16_t kDownloadFailedText[] = u"下载文件失败";

// A failed request's code: 445 and 446 apart, anything else "no reply".
int32_t FailureCode(RequestResult result)
{
    // For example kRefused446 gives kServiceRefused446 (-3), while kRequestFailed or any other
    // value gives kServiceRequestFailed (0).
    switch (result) {
    case kRefused445: return kServiceRefused445;
    case kRefused446: return kServiceRefused446;
    default: return kServiceRequestFailed;
    }
}

// Runs a reader on one of CApp's records under the records' write lock.
template <class Read>
void WithRecords(Read&& read)
{
    // Without a CApp the reader never runs, so whatever it would set keeps its value; ReadAccount
    // then returns false with code and text untouched.
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return;
    auto lock = app->WriteRecords();
    read(*app);
}

// Reads a login or register reply that arrived into CApp's account record. A sign-in
// counts only when the account was read: a reply that holds nothing before its first NUL
// byte is unreadable too, reported with the reader's own failure text.
bool ReadAccount(const std::string& reply, int32_t& code, std::u16string& text)
{
    bool read = false;
    WithRecords([&](CApp& app) {
        records::AccountInfo* account = app.GetAccountInfo();
        read = account->Parse(reply);
        if (!read) {
            code = kServiceReplyRejected;
            text = reply.empty() ? std::u16string(records::AccountInfo::kUnreadableLogin) : account->msg;
        }
    });
    return read;
}

} // namespace

// The pool gets kWorkers (4) threads, but tasks also need client_, which exists only after Init.
CManageNetWork::CManageNetWork() : pool_(std::make_unique<TaskPool>(kWorkers))
{
    Publish(this);
}

CManageNetWork::~CManageNetWork()
{
    // Stop comes before the client is dropped, because the pool's running tasks call client_ and
    // must finish before it is destroyed.
    Stop();
    client_.reset();
}

void CManageNetWork::Stop()
{
    // Set first, so a NodeListTask in its retry loop sees it after its current attempt and stops
    // retrying.
    tearingDown_.store(true);
    // A sign-in's save waiting for the keyring (its unlock prompt, say) ends now; the
    // password stays where it was.
    AbandonSecretStoreCalls();
    // Aborting before the pool goes lets a running task's request end at once, so pool_.reset(),
    // which lets running tasks finish, is not kept waiting for a time-out or a pause.
    if (client_)
        client_->Abort();
    pool_.reset();
}

void CManageNetWork::Init(std::unique_ptr<IBaseCurl> client)
{
    if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr()) {
        center->AddEvent<EventLogin>();
        center->AddEvent<EventDoWNload>();
        center->AddEvent<EventNodeList>();
        center->AddEvent<EventVerions>();
        center->AddEvent<EventSysconfig>();
        center->AddEvent<EventAUTH>();
        center->AddEvent<EventSettings>();
    }
    // A client held from an earlier Init stays, and the one passed now is dropped.
    if (!client_)
        client_ = client ? std::move(client) : std::make_unique<CNetWork>();
    PostLoadSettings();
}

void CManageNetWork::SetHost(const char* host)
{
    if (client_)
        client_->SetHost(host);
}

void CManageNetWork::SetHostList(std::vector<HostRecord> hosts)
{
    if (client_)
        client_->SetHostList(std::move(hosts));
}

std::string CManageNetWork::GetUserName() const
{
    std::lock_guard lock(credentialsLock_);
    return email_;
}

std::string CManageNetWork::GetPassword() const
{
    std::lock_guard lock(credentialsLock_);
    return password_;
}

std::pair<std::string, std::string> CManageNetWork::Credentials() const
{
    // Both come under one lock, so a task gets the email and password from the same
    // StoreCredentials call even if a new sign-in is posted meanwhile.
    std::lock_guard lock(credentialsLock_);
    return {email_, password_};
}

void CManageNetWork::StoreCredentials(std::string email, std::string password)
{
    std::lock_guard lock(credentialsLock_);
    email_ = std::move(email);
    password_ = std::move(password);
    // Lets a settings load that read the file earlier tell that newer credentials have been stored
    // since.
    ++credentialsGeneration_;
}

void CManageNetWork::Post(Task task)
{
    // Before Init or after Stop the task is dropped silently, and no event is raised for it.
    if (!client_ || !pool_)
        return;
    pool_->AddTask([this, task](int64_t arg) { (this->*task)(arg); }, reinterpret_cast<int64_t>(client_.get()));
}

void CManageNetWork::PostLogin(std::string email, std::string password)
{
    if (!client_)
        return;
    // Stored before posting so the task reads them through Credentials(); a later post can replace
    // them before this task starts.
    StoreCredentials(std::move(email), std::move(password));
    Post(&CManageNetWork::LoginTask);
}

void CManageNetWork::PostRegister(std::string email, std::string password)
{
    if (!client_)
        return;
    StoreCredentials(std::move(email), std::move(password));
    Post(&CManageNetWork::RegisterTask);
}

void CManageNetWork::PostSysConfig() { Post(&CManageNetWork::SysConfigTask); }
void CManageNetWork::PostNodeList()
{
    // Checked here as well, so the flag is not raised for a task that Post would drop.
    if (!client_ || !pool_)
        return;
    // Raised before queueing, so NodeListFirstAttemptPending is true from the moment of the post,
    // even while the task waits in the queue.
    nodeListFirstAttempt_.store(true);
    Post(&CManageNetWork::NodeListTask);
}
void CManageNetWork::PostVersion() { Post(&CManageNetWork::VersionTask); }
void CManageNetWork::PostAuth() { Post(&CManageNetWork::AuthTask); }
void CManageNetWork::PostDownload() { Post(&CManageNetWork::DownloadTask); }

void CManageNetWork::LoginTask(int64_t) { SignInTask(false); }
void CManageNetWork::RegisterTask(int64_t) { SignInTask(true); }

// Makes two requests, each in its own session: the config request with the credentials, whose
// reply updates the system config record without its parse result being checked, then login or
// register, whose reply goes into the account record. EventLogin reports the code and text of the
// last step that failed.
void CManageNetWork::SignInTask(bool registering)
{
    int32_t code = kServiceOk;
    std::u16string text;
    std::string reply;
    // Copied once, so both requests use the same pair even if a new sign-in replaces the stored
    // credentials meanwhile.
    auto [email, password] = Credentials();
    {
        auto session = client_->Session();
        RequestResult result = client_->GetConfigWithCredentials(email.c_str(), password.c_str(), reply);
        if (result != kReplyReceived) {
            code = FailureCode(result);
            text = client_->LastErrorText();
        }
    }
    if (!reply.empty())
        WithRecords([&](CApp& app) { app.GetSystemConfig()->Parse(reply); });

    reply.clear();
    RequestResult result = kRequestFailed;
    {
        auto session = client_->Session();
        result = registering ? client_->Register(email.c_str(), password.c_str(), reply)
                             : client_->Login(email.c_str(), password.c_str(), reply);
        if (result != kReplyReceived) {
            code = FailureCode(result);
            text = client_->LastErrorText();
        }
    }
    if (result == kReplyReceived)
        ReadAccount(reply, code, text);
    // Runs whatever the outcome, before the event is raised.
    SaveSettings();
    RaiseNotifyEvent<EventLogin>(code, std::move(text));
}

void CManageNetWork::SysConfigTask(int64_t)
{
    int32_t code = kServiceOk;
    std::u16string text;
    std::string reply;
    {
        auto session = client_->Session();
        RequestResult result = client_->GetSysConfig(reply);
        if (result != kReplyReceived) {
            code = FailureCode(result);
            text = client_->LastErrorText();
        }
    }
    // An empty reply, as after a failed request, leaves the previous config record as it was.
    if (!reply.empty()) {
        WithRecords([&](CApp& app) {
            records::SystemConfig* config = app.GetSystemConfig();
            if (!config->Parse(reply)) {
                code = kServiceReplyRejected;
                text = config->msg;
            }
        });
    }
    RaiseNotifyEvent<EventSysconfig>(code, std::move(text));
}

void CManageNetWork::NodeListTask(int64_t)
{
    int32_t code = kServiceOk;
    std::u16string text;
    // Counts the logins made after a 401. For example, with four 401 replies in a row the first
    // three each lead to a login (relogins 1, 2, 3) and the fourth ends the task with
    // kServiceReloginGivenUp.
    int relogins = 0;
    // Ends only on a reply, on giving up after 401s, or at teardown. A failure without a 401 is
    // retried indefinitely, and each failed GetNodes is followed by the client's pause once its
    // session is released.
    for (;;) {
        // Reset each round, so the event reports only the last round.
        code = kServiceOk;
        text.clear();
        std::string reply;
        bool received = false;
        bool tokenRefused = false;
        // Each request has a session of its own: between them (and in the pause after a
        // failed request) the tasks waiting for the client take their turn.
        {
            auto session = client_->Session();
            received = client_->GetNodes(reply) == kReplyReceived;
            if (!received) {
                code = kServiceRequestFailed;
                text = client_->LastErrorText();
                // GetNodes does not tell refusals apart, so the status is read here, inside the
                // same session, before another request can replace it.
                tokenRefused = client_->LastHttpStatus() == 401;
            }
        }
        bool ended = received;
        if (received) {
            WithRecords([&](CApp& app) {
                records::NodeListResult* list = app.GetNodeList();
                if (!list->Parse(reply)) {
                    code = kServiceReplyRejected;
                    text = list->msg;
                }
            });
        } else if (tokenRefused && relogins == 3) {
            code = kServiceReloginGivenUp;
            text = kReloginGivenUpText;
            ended = true;
        } else if (tokenRefused) {
            ++relogins;
            auto [email, password] = Credentials();
            bool loggedIn = false;
            {
                auto session = client_->Session();
                // A login whose reply is read stores a new access token in the account record, and
                // the next GetNodes sends it.
                loggedIn = client_->Login(email.c_str(), password.c_str(), reply) == kReplyReceived;
                if (!loggedIn) {
                    // This is the raw HTTP status, not a ServiceResult; the next round resets it
                    // unless teardown ends the loop here.
                    code = client_->LastHttpStatus();
                    text = client_->LastErrorText();
                }
            }
            if (loggedIn)
                ReadAccount(reply, code, text);
        }
        // Cleared after the first round, whatever its outcome.
        nodeListFirstAttempt_.store(false);
        if (ended || tearingDown_.load())
            break;
    }
    RaiseNotifyEvent<EventNodeList>(code, std::move(text));
}

void CManageNetWork::VersionTask(int64_t)
{
    int32_t code = kServiceOk;
    // Kept as the text on success; failure paths replace it.
    std::u16string text = kNewVersionText;
    std::string reply;
    {
        auto session = client_->Session();
        if (client_->CheckVersion(reply) != kReplyReceived) {
            code = kServiceRequestFailed;
            text = client_->LastErrorText();
        }
    }
    int32_t update = 0;
    WithRecords([&](CApp& app) {
        records::VersionInfo* version = app.GetVersionInfo();
        // With no reply the record keeps its earlier contents, and update is read from those.
        if (!reply.empty() && !version->Parse(reply)) {
            code = kServiceReplyRejected;
            text = version->msg;
        }
        update = version->versionupdate;
    });
    // The third argument sets the event's versionUpdate before the event is raised.
    RaiseNotifyEvent<EventVerions>(code, std::move(text), [update](EventVerions& e) { e.versionUpdate = update; });
}

void CManageNetWork::AuthTask(int64_t)
{
    int32_t code = kServiceOk;
    std::u16string text;
    std::string reply;
    bool received = false;
    {
        auto session = client_->Session();
        received = client_->AuthUser(reply) == kReplyReceived;
        if (!received) {
            code = kServiceRequestFailed;
            text = client_->LastErrorText();
        }
    }
    if (received) {
        WithRecords([&](CApp& app) {
            records::AccountInfo* account = app.GetAccountInfo();
            // The account record's own result code becomes the event code, replacing kServiceOk.
            code = account->ParseResult(reply);
            text = account->msg;
        });
    }
    RaiseNotifyEvent<EventAUTH>(code, std::move(text));
}

void CManageNetWork::DownloadTask(int64_t)
{
    int32_t code = kServiceOk;
    std::u16string text;
    std::string link;
    // Copied under the records' read lock, so the download itself holds no lock on the records.
    if (CApp* app = CApp::getSingletonPtr()) {
        auto lock = app->ReadRecords();
        link = app->GetAccountInfo()->clash_config;
    }
    if (!client_->Download(link)) {
        code = kServiceRequestFailed;
        text = kDownloadFailedText;
    }
    RaiseNotifyEvent<EventDoWNload>(code, std::move(text));
}

} // namespace service
