/*
 * Sets the process's desktop identity, raising a failure report if it is refused.
 */
#include "PortableModeUtil.h"

#include "FailureReport.h"
#include "platform/AppIdentity.h"

void SetAppUserModelId()
{
    ThrowIfFailed(platform::SetAppUserModelId(u"com.orvanta.velmor"), "PortableModeUtil", 27);
}
