#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace velmor::testservice {

struct Account {
    std::string email;
    std::string password;
    nlohmann::json user;                     // sent as "data" → "user" at login
    std::optional<std::vector<int>> nodeIds; // nodes this account sees; nullopt: every node
};

// What the service answers with. The values are sent as they stand in the file (so a
// fixture can hold wrong kinds on purpose); only the layout is checked here.
class Fixture final {
public:
    // Throws std::runtime_error naming the file and the member at fault.
    static Fixture Load(const std::string& path);

    // Every "{base}" in a text becomes base (scheme, address and port of this run), so the
    // service's web pages point back at it.
    void applyBase(const std::string& base);

    const nlohmann::json& config() const { return config_; }
    const nlohmann::json& version() const { return version_; }
    const nlohmann::json& loginLinks() const { return loginLinks_; }
    const nlohmann::json& nodes() const { return nodes_; }
    const std::vector<Account>& accounts() const { return accounts_; }
    const Account& newAccount() const { return newAccount_; }

private:
    nlohmann::json config_;
    nlohmann::json version_;
    nlohmann::json loginLinks_;
    nlohmann::json nodes_;
    std::vector<Account> accounts_;
    Account newAccount_;
};

} // namespace velmor::testservice
