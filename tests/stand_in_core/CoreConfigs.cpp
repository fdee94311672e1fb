#include "CoreConfigs.h"

namespace velmor::test {

std::string ProgramFullBody(bool tun)
{
    std::string body = "mode: rule\nlog-level: info\n"
                       "dns:\n  enable: true\n";
    // The enhanced-mode key must follow enable while still inside the dns mapping, before the
    // nameserver list is appended.
    if (tun)
        body += "  enhanced-mode: redir-host\n";
    body += "  nameserver:\n    - 223.5.5.5\n    - 119.29.29.29\n    - tls://dns.example.net:853\n"
            "    - https://1.12.12.12/dns-query\n";
    // The tun section sits between dns and proxies as a top-level key; with tun false the body has
    // neither it nor enhanced-mode.
    if (tun)
        body += "tun:\n  enable: true\n  stack: gvisor\n  dns-hijack:\n    - 198.18.0.2:53\n"
                "  auto-route: true\n  auto-detect-interface: true\n";
    body += R"(proxies:
  - name: "香港 01"
    type: ss
    server: "hk.example.net"
    port: 8388
    cipher: "chacha20-ietf-poly1305"
    password: "pw: # not a comment"
    udp: true
  - name: "trojan-1"
    type: trojan
    server: "tr.example.net"
    port: 443
    password: "pw"
    sni: "tr.example.net"
    udp: true
  - name: "vmess-1"
    type: vmess
    server: "vm.example.net"
    port: 443
    uuid: "b831381d-6324-4d53-ad4f-8cda48b30811"
    cipher: "auto"
    alterId: 0
    udp: 1
    tls: true
    skip-cert-verify: false
    network: ws
    ws-opts:
      headers:
        host: "vm.example.net"
      path: "/ray"
      max-early-data: 2048
      early-data-header-name: Sec-WebSocket-Protocol
  - name: "vless-1"
    type: vless
    server: "vl.example.net"
    port: 443
    uuid: "b831381d-6324-4d53-ad4f-8cda48b30811"
    alterId: 0
    udp: 0
    tls: true
    flow: xtls-rprx-vision
    servername: ""
    reality-opts:
      public-key: "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw"
    client-fingerprint: chrome
proxy-groups:
  - name: Proxy
    type: select
    proxies:
      - "香港 01"
      - "trojan-1"
      - "vmess-1"
      - "vless-1"
rule-providers:
)";
    // Every provider gets the same shape and only its name changes the text, e.g. "gfw" yields
    // behavior domain and path ./ruleset/gfw.yaml.
    for (const char* name : {"reject", "cncidr", "proxy", "gfw", "google"}) {
        // cncidr is the one list given behavior ipcidr; every other name gets domain.
        std::string behavior = std::string(name) == "cncidr" ? "ipcidr" : "domain";
        body += std::string("  ") + name + ":\n    type: http\n    behavior: " + behavior +
                "\n    url: https://rules.example.net/" + name + ".txt\n    path: ./ruleset/" + name +
                ".yaml\n    interval: 86400\n";
    }
    body += R"(rules:
  - RULE-SET,proxy,Proxy
  - RULE-SET,google,Proxy
  - RULE-SET,gfw,Proxy
  - RULE-SET,cncidr,DIRECT
  - GEOIP,CN,DIRECT
  - IP-CIDR,127.0.0.0/8,DIRECT
  - IP-CIDR,172.16.0.0/12,DIRECT
  - IP-CIDR,192.168.0.0/16,DIRECT
  - IP-CIDR,10.0.0.0/8,DIRECT
  - IP-CIDR,100.64.0.0/10,DIRECT
  - MATCH,Proxy
)";
    return body;
}

std::string AsWrittenByProgram(const std::string& yaml)
{
    std::string out;
    for (char c : yaml) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    // Every newline became CR LF, so a body ending in a newline ends in CR LF here; dropping it
    // turns "a\nb\n" into "a\r\nb". A body without a final newline is left as converted, and an
    // empty body stays empty.
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
        out.resize(out.size() - 2);
    return out;
}

} // namespace velmor::test
