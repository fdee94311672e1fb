/*
 * Loads the fixture file and checks its layout before the service uses it. Load parses the whole
 * file, then uses Reader to demand each top-level member with its JSON kind, gathering node ids
 * first so each account's node_ids can be checked against them. Every failure throws
 * std::runtime_error whose text names the file and a dotted path to the member, such as
 * "fixture.accounts[2].email". applyBase is called afterwards to rewrite texts in the loaded
 * values.
 */
#include "Fixture.h"

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace velmor::testservice {

namespace {

class Reader final {
public:
    explicit Reader(std::string path) : path_(std::move(path)) {}

    [[noreturn]] void fail(const std::string& where, const std::string& what) const
    {
        throw std::runtime_error(path_ + ": " + where + " " + what);
    }

    // Demands the exact JSON kind: an array where an object is wanted fails with "<where>.<key>
    // must be an object".
    const nlohmann::json& member(const nlohmann::json& parent, const std::string& where, const char* key,
                                 nlohmann::json::value_t kind, const char* kindName) const
    {
        auto it = parent.find(key);
        if (it == parent.end() || it->type() != kind)
            fail(where + "." + key, std::string("must be ") + kindName);
        return *it;
    }

    // A missing node_ids gives nullopt, which means every node; an empty array gives an account
    // that sees none. Each entry must be an integer already in known.
    std::optional<std::vector<int>> nodeIds(const nlohmann::json& account, const std::string& where,
                                            const std::set<int>& known) const
    {
        auto it = account.find("node_ids");
        if (it == account.end())
            return std::nullopt;
        if (!it->is_array())
            fail(where + ".node_ids", "must be an array of node ids");
        std::vector<int> ids;
        for (const auto& id : *it) {
            if (!id.is_number_integer() || !known.count(id.get<int>()))
                fail(where + ".node_ids", "names a node the fixture does not hold");
            ids.push_back(id.get<int>());
        }
        return ids;
    }

    // credentials is false only for new_account, whose email and password are filled in at
    // registration; user must be an object either way.
    Account account(const nlohmann::json& value, const std::string& where, const std::set<int>& known,
                    bool credentials) const
    {
        if (!value.is_object())
            fail(where, "must be an object");
        Account account;
        if (credentials) {
            account.email = member(value, where, "email", nlohmann::json::value_t::string, "a text").get<std::string>();
            account.password =
                member(value, where, "password", nlohmann::json::value_t::string, "a text").get<std::string>();
            if (account.email.empty())
                fail(where + ".email", "must not be empty");
        }
        account.user = member(value, where, "user", nlohmann::json::value_t::object, "an object");
        account.nodeIds = nodeIds(value, where, known);
        return account;
    }

private:
    std::string path_;
};

void ReplaceBase(nlohmann::json& value, const std::string& base)
{
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        static const std::string marker = "{base}";
        for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + base.size()))
            text.replace(pos, marker.size(), base);
        value = text;
    } else if (value.is_structured()) {
        for (auto& child : value)
            ReplaceBase(child, base);
    }
}

} // namespace

Fixture Fixture::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(path + ": cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    // Parsing without exceptions gives a discarded value on bad JSON, reported below in the same
    // form as layout errors.
    nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    Reader reader(path);
    if (doc.is_discarded())
        reader.fail("the file", "is not valid JSON");
    if (!doc.is_object())
        reader.fail("the file", "must hold a JSON object");

    using Kind = nlohmann::json::value_t;
    Fixture fixture;
    fixture.config_ = reader.member(doc, "fixture", "config", Kind::object, "an object");
    fixture.version_ = reader.member(doc, "fixture", "version", Kind::object, "an object");
    fixture.loginLinks_ = reader.member(doc, "fixture", "login", Kind::object, "an object");
    fixture.nodes_ = reader.member(doc, "fixture", "nodes", Kind::array, "an array");

    // Node ids must be integers and unique; the accounts below are checked against this set, so
    // nodes are read first.
    std::set<int> ids;
    for (size_t i = 0; i < fixture.nodes_.size(); ++i) {
        const auto& node = fixture.nodes_[i];
        std::string where = "fixture.nodes[" + std::to_string(i) + "]";
        if (!node.is_object())
            reader.fail(where, "must be an object");
        auto id = node.find("id");
        if (id == node.end() || !id->is_number_integer())
            reader.fail(where + ".id", "must be an integer");
        if (!ids.insert(id->get<int>()).second)
            reader.fail(where + ".id", "is used twice");
    }

    const auto& accounts = reader.member(doc, "fixture", "accounts", Kind::array, "an array");
    // Emails must be unique, since the service keys its accounts by email.
    std::set<std::string> emails;
    for (size_t i = 0; i < accounts.size(); ++i) {
        std::string where = "fixture.accounts[" + std::to_string(i) + "]";
        Account account = reader.account(accounts[i], where, ids, true);
        if (!emails.insert(account.email).second)
            reader.fail(where + ".email", "is used twice");
        fixture.accounts_.push_back(std::move(account));
    }
    fixture.newAccount_ =
        reader.account(reader.member(doc, "fixture", "new_account", Kind::object, "an object"), "fixture.new_account",
                       ids, false);
    return fixture;
}

void Fixture::applyBase(const std::string& base)
{
    ReplaceBase(config_, base);
    ReplaceBase(version_, base);
    ReplaceBase(loginLinks_, base);
    ReplaceBase(nodes_, base);
    for (auto& account : accounts_)
        ReplaceBase(account.user, base);
    ReplaceBase(newAccount_.user, base);
}

} // namespace velmor::testservice
