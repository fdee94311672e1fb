#pragma once

#include <cstdint>
#include <string>

namespace records {

// One proxy node of the node-list reply. Texts are the UTF-8 bytes of the reply's JSON
// strings as decoded; which fields a node fills depends on its type.
struct ServiceNode final {
    int32_t online_users = 0;
    int32_t id = 0;
    std::string name;
    std::string host;
    std::string group;
    std::string type;
    std::string method;       // "shadowsocks", "v2ray"
    std::string passwd;       // "shadowsocks", "trojan"
    int32_t udp = 0;
    int32_t port = 0;
    std::string uuid;         // "v2ray"
    int32_t alterId = 0;      // no reply key fills it
    std::string v2_net;       // "v2ray" ...
    std::string v2_type;
    std::string v2_host;
    std::string v2_path;
    std::string v2_tls;
    std::string v2_sni;
    std::string sni;          // "trojan"
    int32_t vless = 0;        // "v2ray": 1 makes it a VLESS node
    std::string vless_pulkey; // "v2ray": the REALITY public key
    std::string country_code;
};

// The order used to pick the default node: fewer online users first.
bool CompareNodesByOnlineUsers(const ServiceNode& a, const ServiceNode& b);

} // namespace records
