/*
 * Builds count synthetic nodes whose kind cycles with the index modulo 5: 0 Shadowsocks, 1 VMess
 * over WebSocket, 2 VMess over TCP, 3 VLESS, 4 Trojan. Every node is in the same group and country
 * and has UDP on, and ids equal indexes.
 */
#include "BenchNodes.h"

#include <string>

std::vector<records::ServiceNode> BenchNodes(size_t count)
{
    std::vector<records::ServiceNode> nodes(count);
    for (size_t i = 0; i < count; ++i) {
        records::ServiceNode& n = nodes[i];
        const std::string index = std::to_string(i);
        n.id = static_cast<int32_t>(i);
        // Multiples of 50 are also multiples of 5, so the quoted names fall only on Shadowsocks
        // nodes; node 50 is named 香港 "50" #x.
        n.name = (i % 50 == 0 ? "香港 \"" + index + "\" #x" : "香港 高速 " + index);
        n.host = "node" + index + ".example.net";
        // Ports run from 10000 to 59999 and repeat after 50000 nodes: node 50000 reuses port
        // 10000.
        n.port = 10000 + static_cast<int32_t>(i % 50000);
        n.udp = 1;
        n.group = "default";
        n.country_code = "hk";
        switch (i % 5) {
        case 0:
            n.type = "shadowsocks";
            n.method = "aes-256-gcm";
            n.passwd = "pw-" + index + "-7f3a9c";
            break;
        case 1:
        case 2:
            n.type = "v2ray";
            n.method = "auto";
            n.uuid = "0554c5fe-a93a-4887-96b2-51c99f1045ee";
            n.v2_net = i % 5 == 1 ? "ws" : "tcp";
            n.v2_host = "cdn.example.net";
            n.v2_path = "/ws/" + index;
            n.v2_tls = "tls";
            n.v2_sni = "cdn.example.net";
            break;
        case 3:
            n.type = "v2ray";
            n.vless = 1;
            n.uuid = "0554c5fe-a93a-4887-96b2-51c99f1045ee";
            n.v2_sni = "www.example.com";
            n.vless_pulkey = "3WSDh90L9tZnHI56fHTVY5C_EjS3ybiOa-JoMC8kTKE";
            break;
        default:
            n.type = "trojan";
            n.passwd = "trojan-" + index;
            // The Trojan SNI repeats the node's own host.
            n.sni = n.host;
            break;
        }
    }
    return nodes;
}
