#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// The mark of a running instance, one per user and name: a listening Unix socket file in
// the user's private runtime folder (see PrivateRuntimeDir), removed when the holder goes.
// The first instance holds it; a later one finds it taken and can ask the holder to bring
// its window to the front. One left by an instance that was killed is taken over.
class InstanceBeacon final {
public:
    enum class Result { Created, AlreadyExists, Failed };

    // Creates the beacon; on Created, `out` holds it (keep it for the life of the process).
    static Result Create(const std::string& name, std::unique_ptr<InstanceBeacon>& out);

    // Asks the holder of the beacon to show its window. True when a holder answered that
    // it showed one.
    static bool AskHolderToActivate(const std::string& name);

    ~InstanceBeacon();
    InstanceBeacon(const InstanceBeacon&) = delete;
    InstanceBeacon& operator=(const InstanceBeacon&) = delete;

    // Called on the beacon's own thread for each activation request; returns whether a
    // window was shown. Without a handler the answer is "no window".
    void SetActivateHandler(std::function<bool()> handler);

private:
    InstanceBeacon(int fd, std::string path, uint64_t inode);
    void Serve();

    int fd_;
    std::string path_;
    uint64_t inode_;
    int wakeFd_[2] = {-1, -1};
    std::mutex handlerLock_;
    std::function<bool()> handler_;
    std::thread thread_;
};

} // namespace platform
