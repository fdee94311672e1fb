/*
 * Joins the private runtime folder, "velmor.", guid and "C".
 */
#include "ConsoleChannel.h"

#include "CoreHostIpc.h"

namespace platform {

std::string ConsoleChannelPath(const std::string& guid)
{
    return PrivateRuntimeDir() + "/velmor." + guid + "C";
}

} // namespace platform
