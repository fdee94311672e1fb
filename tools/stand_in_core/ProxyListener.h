#pragma once

#include "Net.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace velmor::standin {

// A listening socket with its accept thread; each accepted connection goes to the
// handler, which owns it from then on.
class ProxyListener final {
public:
    using Handler = std::function<void(Fd client)>;

    // Nullptr and the reason in `error` when the address cannot be taken.
    static std::unique_ptr<ProxyListener> Open(const std::string& host, uint16_t port, Handler handler,
                                               std::string& error);
    ~ProxyListener();
    ProxyListener(const ProxyListener&) = delete;
    ProxyListener& operator=(const ProxyListener&) = delete;

    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }

private:
    ProxyListener(Fd socket, std::string host, uint16_t port, Handler handler);
    void acceptLoop();

    Fd socket_;
    std::string host_;
    uint16_t port_;
    Handler handler_;
    StopSignal stop_;
    std::thread thread_;
};

} // namespace velmor::standin
