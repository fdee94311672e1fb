#pragma once

#include "AccessLog.h"
#include "FaultPlan.h"
#include "Fixture.h"
#include "RequestLog.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace velmor::testservice {

// The subscription service's API as the client calls it, answered from the fixture, with
// the control paths ("/__control", "/__requests", "/__reset") beside it.
class Service final {
public:
    Service(Fixture fixture, FaultPlan& faults, RequestLog& log, AccessLog& access);
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void install(httplib::Server& server);
    // Ends every delay in progress; those requests then get no answer.
    void stop();

private:
    struct Call {
        const httplib::Request& req;
        httplib::Response& res;
        std::string path;
        nlohmann::json params;
        nlohmann::json form;
    };

    void handle(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res, const std::string& path);
    void route(Call& call);
    // False when the service is stopping before the delay ran out.
    bool sleepFor(int ms);
    void applyFault(const Fault& fault, httplib::Response& res) const;
    // A 200 reply whose body is made piece by piece: a gzip bomb or an endless body.
    void streamFault(const Fault& fault, httplib::Response& res);

    void getVersion(Call& call);
    void getConfig(Call& call);
    void login(Call& call);
    void registerAccount(Call& call);
    void getNodes(Call& call);
    void authUser(Call& call);
    void refresh(Call& call);
    void webPage(Call& call);

    // The account of the request's bearer token; nullopt (and a 401 reply) when the token
    // is missing or unknown.
    std::optional<Account> requireToken(Call& call);
    // The caller holds mutex_.
    std::string issueToken(const std::string& email);
    nlohmann::json loginData(const Account& account, const std::string& token) const;

    Fixture fixture_;
    FaultPlan& faults_;
    RequestLog& log_;
    AccessLog& access_;

    std::mutex mutex_; // guards the accounts, the tokens and the next user id
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> tokens_; // token → e-mail
    int nextUserId_ = 1;

    std::mutex stopMutex_;
    std::condition_variable stopCv_;
    bool stopping_ = false;
};

} // namespace velmor::testservice
