// The core host of the Windows process-manager cases: what the program does when started
// with "--pm=", without the windows around it.
#include <string>

#include "core/ProcessManager.h"
#include "platform/TextCodec.h"

int main(int argc, char** argv)
{
    std::string line = argc > 1 ? argv[1] : "";
    if (line.rfind("--pm=", 0) != 0)
        return 2;
    return CProcessManager::RunCoreHost(platform::Utf8ToUtf16Lossy(line.substr(5)));
}
