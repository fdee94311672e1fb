/*
 * The fixed bypass list is held as one semicolon-separated string, and the range form is derived
 * from it, so both forms come from the same entries.
 */
#include "ExpectedBypass.h"

#include <sstream>

namespace velmor::test {

namespace {

constexpr char kBypassList[] =
    "localhost;127.*;10.*;172.16.*;172.17.*;172.18.*;172.19.*;172.20.*;172.21.*;172.22.*;172.23.*;172.24.*;"
    "172.25.*;172.26.*;172.27.*;172.28.*;172.29.*;172.30.*;172.31.*;192.168.*";

// "a.*" is a.0.0.0/8, "a.b.*" a.b.0.0/16; a host name stays as it is.
std::string AsRange(const std::string& entry)
{
    // Only entries ending in ".*" are ranges; localhost passes through unchanged.
    if (entry.size() < 2 || entry.compare(entry.size() - 2, 2, ".*") != 0)
        return entry;
    std::string range = entry.substr(0, entry.size() - 2);
    int octets = 1;
    for (char c : range)
        octets += c == '.';
    for (int i = octets; i < 4; ++i)
        range += ".0";
    return range + "/" + std::to_string(8 * octets);
}

} // namespace

std::string ExpectedBypassList()
{
    return kBypassList;
}

std::vector<std::string> ExpectedIgnoreHosts()
{
    std::vector<std::string> hosts;
    std::istringstream entries(kBypassList);
    for (std::string entry; std::getline(entries, entry, ';');)
        hosts.push_back(AsRange(entry));
    return hosts;
}

std::string ExpectedIgnoreHosts(const std::string& separator)
{
    std::string joined;
    for (const std::string& host : ExpectedIgnoreHosts())
        joined += (joined.empty() ? "" : separator) + host;
    return joined;
}

} // namespace velmor::test
