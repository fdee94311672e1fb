// Reading a node-list reply of 10,000 nodes.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "service/records/NodeListResult.h"

namespace {

// Builds a reply shaped as {"ret":1,"msg":"","data":[...]} with count nodes. Each node's type
// follows i % 3, its port 10000 + i % 5000 and its online_users i % 7, so node 4 is a v2ray node
// on port 10004 with 4 users.
std::string Reply(int count)
{
    nlohmann::json nodes = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        const char* type = i % 3 == 0 ? "shadowsocks" : (i % 3 == 1 ? "v2ray" : "trojan");
        nlohmann::json node = {
            {"type", type}, {"id", i}, {"name", "节点 " + std::to_string(i)},
            {"host", "node" + std::to_string(i) + ".example"}, {"group", "default"},
            {"online_users", i % 7}, {"udp", 1}, {"port", 10000 + i % 5000}, {"country_code", "hk"},
            {"method", "aes-256-gcm"}, {"passwd", "p" + std::to_string(i)},
            {"uuid", "0554c5fe-a93a-4887-96b2-51c99f1045ee"}, {"sni", "node.example"}, {"v2_net", "ws"},
            {"v2_type", "none"}, {"v2_host", "cdn.example"}, {"v2_path", "/ws"}, {"v2_tls", "tls"}, {"v2_sni", "cdn.example"},
        };
        nodes.push_back(node);
    }
    return nlohmann::json{{"ret", 1}, {"msg", ""}, {"data", nodes}}.dump();
}

void BM_ParseNodeList(benchmark::State& state)
{
    // The reply is built once, outside the timed loop, so only Parse is measured.
    const std::string reply = Reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh result each iteration makes each parse start empty, so the size check counts
        // only this reply's nodes.
        records::NodeListResult list;
        if (!list.Parse(reply) || list.nodes.size() != static_cast<size_t>(state.range(0)))
            state.SkipWithError("the reply was not read");
    }
    // Iterations times reply length, so the report shows bytes read per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_ParseNodeList)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
