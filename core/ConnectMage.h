#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/AsynTaskHandle.h"

class IBaseClash;
class ClashApi;

// Switches the connection on and off: the tasks have the running core load the full or the
// base configuration, select the node and point the desktop proxy at the core, and report
// each outcome as EventConnect (state and status text).
//
// The tasks run one at a time in queue order (on any of the four workers), so the last
// request of the user decides what the core has loaded.
class CConnectMage final {
public:
    enum State : int32_t { kDisconnected = 0, kConnected = 2 };

    CConnectMage();
    ~CConnectMage();
    CConnectMage(const CConnectMage&) = delete;
    CConnectMage& operator=(const CConnectMage&) = delete;

    void SetConfig(IBaseClash* config);
    void EnsureApi();
    void SetNodeName(std::string name);
    int32_t GetState() const { return state_.load(); }
    std::u16string GetStatusText() const;

    void PostConnect();
    void PostDisconnect();
    void PostSwitchNode();

    void Connect(int64_t);
    void Disconnect(int64_t);
    void SwitchNode(int64_t);

    // Stops the workers (a running task finishes, queued ones are dropped). The main window
    // calls it before the configuration object goes; the destructor calls it too.
    void StopTasks();

private:
    void RunConnect(uint64_t switchOffsSeen);
    void Report(int32_t state, std::u16string text);
    std::string NodeToSelect() const;

    std::atomic<int32_t> state_{kDisconnected};
    IBaseClash* config_ = nullptr;
    std::unique_ptr<ClashApi> api_;
    mutable std::mutex textLock_;
    std::u16string statusText_;
    std::string nodeName_;
    std::mutex taskLock_; // one task at a time
    std::atomic<uint64_t> switchOffs_{0};
    std::unique_ptr<TaskPool> pool_;
};
