#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
// The tasks run one at a time in strict queue order (each takes a ticket when it is posted
// and waits for its turn on whichever of the four workers took it), so the last request
// of the user decides what the core has loaded. Whenever the connection leaves state 2
// (a failed connect or node switch, a core that ended unasked) the desktop proxy this
// program set is cleared at once.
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

    // The core ended (or its core host died) without being asked to: the connection is
    // off from this moment, the desktop proxy of ours is cleared, and when the connection
    // was on or being switched on the page is told. Any thread.
    void CoreEnded();
    // Whether the connection was on, or being switched on, when the core last ended; the
    // answer is given once. A restarted core is connected again only then.
    bool TakeReconnect();

    void Connect(int64_t);
    void Disconnect(int64_t);
    void SwitchNode(int64_t);

    // Stops the workers (a running task finishes, queued ones are dropped). The main window
    // calls it before the configuration object goes; the destructor calls it too.
    void StopTasks();

private:
    void Enqueue(std::function<void()> task);
    void RunConnect(uint64_t interruptionsSeen);
    void RunSwitchNode(uint64_t interruptionsSeen);
    void Report(int32_t state, std::u16string text);
    // A connect or node switch that failed: off, nothing of ours left in the desktop and
    // the core back on the configuration without nodes. coreFault: the failure may come
    // from the core ending under it, or from a switch-off since the task was posted.
    // foreignController: the controller's listener was just found not to be the core's,
    // so nothing goes there, the way back to the base configuration neither.
    void Fail(uint64_t interruptionsSeen, std::u16string text, bool coreFault, bool foreignController = false);
    // Whether the core has ended since the task was posted and its end has told the
    // connection (waiting, bounded, for a core seen ended to be noticed).
    bool CoreEndSpoke(uint64_t interruptionsSeen);
    // Has the core load the base configuration (written again when the core refuses the
    // one on disk); false when the core still has what it had.
    bool BackToBase();
    // The core routes through the node: the desktop proxy and text, unless the connection
    // was switched off or lost its core since the task was posted; failText when the
    // desktop cannot be pointed at the core.
    void Succeed(uint64_t interruptionsSeen, std::u16string text, std::u16string failText);
    // The node's name as the configuration file holds it (platform::CharactersOnly).
    std::string NodeToSelect() const;

    std::atomic<int32_t> state_{kDisconnected};
    IBaseClash* config_ = nullptr;
    std::unique_ptr<ClashApi> api_;
    mutable std::mutex textLock_;
    std::u16string statusText_;
    std::string nodeName_;
    std::mutex taskLock_; // one task at a time, also for direct calls

    // The queue order: tickets handed out at posting, served one after the other.
    std::mutex orderLock_;
    std::condition_variable turn_;
    uint64_t nextTicket_ = 0;
    uint64_t serving_ = 0;
    bool stopping_ = false;

    // Held by the last step of a connect (the desktop proxy and the report) and by what
    // ends a connection (switch-off, core end), so neither overtakes the other.
    std::mutex outcomeLock_;
    std::atomic<uint64_t> interruptions_{0}; // switch-offs and core ends so far
    std::atomic<bool> wanted_{false};        // on, or being switched on
    std::atomic<bool> reconnect_{false};
    std::unique_ptr<TaskPool> pool_;
};
