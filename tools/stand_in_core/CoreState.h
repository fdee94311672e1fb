#pragma once

#include "CoreConfig.h"
#include "Rules.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmor::standin {

// Where a connection goes by the running configuration. The stand-in always connects
// directly; the route is what a real core would have used, shown in the output.
struct Route {
    bool reject = false;
    std::string description;   // "match MATCH using Proxy[HK 01]"
};

// The running configuration with the selections and delay histories made on it. Every
// member may be called from any thread.
class CoreState final {
public:
    enum class SelectResult { Selected, NoSuchProxy, NotSelector, NotMember };

    // Swaps in a checked configuration. A group keeps its selection when it is still a
    // selector holding that member, as a core of the family keeps it across reloads.
    void replace(CoreConfig config);

    GeneralConfig general() const;
    void setGeneral(const GeneralConfig& general);

    nlohmann::json proxiesJson() const;
    std::optional<nlohmann::json> proxyJson(const std::string& name) const;
    nlohmann::json ruleProvidersJson() const;
    bool hasProxy(const std::string& name) const;

    SelectResult select(const std::string& group, const std::string& member);

    // The proxy a group leads to, following selections; the name itself when not a group.
    std::string leafOf(const std::string& name) const;
    void recordDelay(const std::string& name, int delay);

    Route route(const ConnectionFacts& facts) const;
    bool logsConnections() const;

private:
    struct Group {
        std::string type;   // select, url-test, fallback, load-balance
        std::vector<std::string> members;
    };
    struct Delay {
        std::string time;
        int delay = 0;
    };

    bool hasProxyLocked(const std::string& name) const;             // lock held
    std::string nowOf(const std::string& group) const;              // lock held
    std::string leafOfLocked(const std::string& name) const;        // lock held
    nlohmann::json entryJson(const std::string& name) const;        // lock held

    mutable std::mutex mutex_;
    CoreConfig config_;
    std::map<std::string, Group> groups_;   // the configuration's groups and GLOBAL
    std::map<std::string, std::string> selected_;
    std::map<std::string, std::deque<Delay>> history_;
};

} // namespace velmor::standin
