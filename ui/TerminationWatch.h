#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Runs a function on the UI thread when the process is asked to end (SIGINT, SIGTERM,
// SIGHUP: the user, the session, a closed terminal), so the windows can take their
// orderly way out instead of the program dying with the desktop proxy still set.
class TerminationWatch final {
public:
    explicit TerminationWatch(std::function<void()> onTermination);
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Closes every host window but the given one (message boxes waiting for their OK), so a
// request to end is not held up by a box nobody may be there to answer.
class SHostWnd;
void CloseOtherWindows(SHostWnd* keep);
