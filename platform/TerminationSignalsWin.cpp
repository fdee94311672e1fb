#include "TerminationSignals.h"

// Console control events (Ctrl+C, a closing console, a session ending) do not reach the UI
// loop here yet; the program ends through its own menu and windows.
namespace platform {

bool TerminationSignals::Install()
{
    return false;
}

int TerminationSignals::Descriptor()
{
    return -1;
}

int TerminationSignals::Take()
{
    return 0;
}

} // namespace platform
