#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"

namespace velmor::test {

// A secret service of the test's own: a private session bus and a GNOME keyring on it,
// with a home, data and runtime folders in a temporary folder. While it lives the test
// process talks to this bus (DBUS_SESSION_BUS_ADDRESS, HOME and the XDG folders point at
// it); the keyring's default collection is unlocked at the start. Everything stored goes
// with the folder, and the keyring and its bus end with this object. Create it before anything in the
// process has reached a session bus: the process keeps its first connection.
class PrivateKeyring final {
public:
    PrivateKeyring();
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    // False (with the reason) when the bus or the keyring did not come up.
    bool Ready(std::string* why = nullptr) const;
    // Locks the default collection, as a desktop does on a timer or at a screen lock: the
    // store then refuses new items, and nothing can unlock it without a display for its
    // prompt. True when it was locked.
    bool LockDefaultCollection();

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> keyring_;
    std::string problem_;
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace velmor::test
