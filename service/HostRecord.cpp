#include "HostRecord.h"

#include <cctype>

#include "platform/SystemInit.h"

namespace service {

namespace {

constexpr char kHostsVariable[] = "VELMOR_SERVICE_HOSTS";

// Accepts a name of letters, digits, dots and hyphens, with an optional port from 1 to 65535.
// "host:80" passes, while "host:", "host:0" and "a:b:c" fail, because the port part "b:c" has a
// non-digit.
bool ValidHost(const std::string& host)
{
    if (host.empty())
        return false;
    size_t colon = host.find(':');
    std::string name = host.substr(0, colon);
    if (name.empty())
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-')
            return false;
    }
    if (colon == std::string::npos)
        return true;
    std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // At most five digits, so stoi cannot overflow, and "99999" is still rejected by the range
    // check.
    return std::stoi(port) > 0 && std::stoi(port) <= 65535;
}

std::string Trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    // Only spaces and tabs are trimmed, so " \ta.b \t" gives "a.b" and a blank item gives an empty
    // string.
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

std::vector<HostRecord> BuiltInHosts()
{
    // Deployment values: the service's own names go here when it is deployed.
    return {
        {0, u"首选", "api.velmor.example", true},
        {1, u"备用1", "api2.velmor.example", true},
        {2, u"备用2", "api3.velmor.example", true},
        {3, u"备用3", "edge1.velmor.example", false},
        {4, u"备用4", "edge2.velmor.example", false},
        {5, u"备用5", "192.0.2.10:8383", false},
        {6, u"备用6", "edge3.velmor.example:8888", false},
    };
}

std::vector<HostRecord> ParseHostList(const std::string& text)
{
    std::vector<HostRecord> hosts;
    size_t start = 0;
    // The test uses <= so an empty text, or a trailing comma, still yields one empty item, which
    // ValidHost rejects.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string item = Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        bool secure = false;
        if (item.rfind("https://", 0) == 0) {
            secure = true;
            item.erase(0, 8);
        } else if (item.rfind("http://", 0) == 0) {
            item.erase(0, 7);
        }
        if (ValidHost(item)) {
            // Ids count only accepted entries, so "x,,y" gives ids 0 and 1. The label's digit
            // wraps with id % 10.
            int32_t id = static_cast<int32_t>(hosts.size());
            hosts.push_back({id, u"测试" + std::u16string(1, static_cast<char16_t>(u'0' + id % 10)), item, secure});
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return hosts;
}

std::vector<HostRecord> ProbeOrder()
{
    if (auto value = platform::EnvironmentValue(kHostsVariable))
        return ParseHostList(*value);
    std::vector<HostRecord> all = BuiltInHosts();
    std::vector<HostRecord> order;
    // Indexing by id assumes BuiltInHosts lists its entries with each id equal to its position.
    for (int id : {6, 5, 0, 1, 2, 3, 4})
        order.push_back(all[static_cast<size_t>(id)]);
    return order;
}

} // namespace service
