#include "service/HostRecord.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TEST(HostList, BuiltInProbeOrderPutsThePortedPlainEndpointsFirst)
{
    unsetenv("VELMOR_SERVICE_HOSTS");
    auto order = service::ProbeOrder();
    std::vector<int> ids;
    for (const auto& h : order)
        ids.push_back(h.id);
    EXPECT_EQ(ids, (std::vector<int>{6, 5, 0, 1, 2, 3, 4}));
    EXPECT_FALSE(order[0].secure);
    EXPECT_NE(order[0].host.find(":8888"), std::string::npos);
    EXPECT_NE(order[1].host.find(":8383"), std::string::npos);
    EXPECT_TRUE(order[2].secure);
    EXPECT_EQ(order[2].label, u"首选");
}

TEST(HostList, TheEnvironmentReplacesTheListAndOnlyPlainHostsPass)
{
    setenv("VELMOR_SERVICE_HOSTS", "127.0.0.1:8080, https://svc.example, bad/path, x y, :80, a:99999, http://b.example:1", 1);
    auto order = service::ProbeOrder();
    // Unset right after reading, so the other test sees the built-in list whichever runs first.
    unsetenv("VELMOR_SERVICE_HOSTS");
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0].host, "127.0.0.1:8080");
    EXPECT_FALSE(order[0].secure);
    EXPECT_EQ(order[1].host, "svc.example");
    EXPECT_TRUE(order[1].secure);
    EXPECT_EQ(order[2].host, "b.example:1");
}

} // namespace
