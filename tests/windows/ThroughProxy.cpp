/*
 * Serves GET /hello on a free local port from a second thread, fetches it through the HTTP proxy
 * at proxyPort, then stops the server and joins the thread before returning the body or nullopt.
 */
#include "ThroughProxy.h"

#include <thread>

#include <httplib.h>

std::optional<std::string> HelloThroughProxy(int proxyPort)
{
    httplib::Server web;
    web.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("through the core", "text/plain"); });
    int webPort = web.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { web.listen_after_bind(); });
    httplib::Client client("127.0.0.1", webPort);
    client.set_proxy("127.0.0.1", proxyPort);
    client.set_connection_timeout(10);
    auto res = client.Get("/hello");
    // listen_after_bind blocks until stop, so the join would hang without this.
    web.stop();
    serving.join();
    if (!res)
        return std::nullopt;
    return res->body;
}
