/*
 * Runs the termination callback from the Qt event loop, not inside a signal handler, by watching
 * the descriptor of the signal layer with a notifier.
 */
#include "TerminationWatch.h"

#include <QSocketNotifier>

#include "platform/TerminationSignals.h"
#include "ui/toolkit/HostWnd.h"

TerminationWatch::TerminationWatch(std::function<void()> onTermination)
{
    // If installing fails or there is no descriptor, no notifier exists and the callback never
    // runs.
    if (!platform::TerminationSignals::Install() || platform::TerminationSignals::Descriptor() < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(platform::TerminationSignals::Descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [callback = std::move(onTermination)] {
        // Take consumes the pending request; a zero result is a wake-up without one and is
        // ignored.
        if (platform::TerminationSignals::Take() != 0 && callback)
            callback();
    });
}

TerminationWatch::~TerminationWatch() = default;

void CloseOtherWindows(SHostWnd* keep)
{
    for (SHostWnd* window : SHostWnd::HostWindows()) {
        if (window != keep)
            window->DestroyWindow();
    }
}
