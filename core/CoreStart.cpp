// Starting the core needs the process manager and the exit watch, which this build does
// not have yet. Until they come, a start reports that it cannot run and leaves everything
// as a start the process manager refused would: the core-running flag keeps its value
// and no watch waits.
#include "core/ClashConfig.h"

#include "app/FailureReport.h"
#include "app/Logger.h"
#include "platform/WinError.h"

void CLashConfig::StartCore()
{
    ReportFailure(kE_NOTIMPL, "CLashConfig", __LINE__, "the core cannot be started by this build");
    if (Logger* log = Logger::getSingletonPtr())
        log->Error("the core cannot be started by this build");
}
