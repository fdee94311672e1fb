#pragma once

namespace platform {

// SIGINT, SIGTERM and SIGHUP (a user's interrupt, a session ending, a terminal closing) turn
// into a readable descriptor, so the UI loop can run its orderly exit instead of dying.
// Handlers, not a blocked mask, so child processes start with default dispositions.
class TerminationSignals final {
public:
    // Installs the handlers once; false when that failed.
    static bool Install();
    // Readable once a signal arrived; -1 before Install.
    static int Descriptor();
    // The signal number of the last signal taken (0 when none).
    static int Take();
    // Whether a request came that nobody has taken yet: for a wait that the UI loop
    // cannot watch for it, so that it ends in time for the orderly exit.
    static bool Requested();
};

} // namespace platform
