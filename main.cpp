// The program: the application core's entry function with the layers that are built.
#include "app/Entry.h"
#include "core/ProcessManager.h"

int main(int argc, char** argv)
{
    EntryHooks hooks;
    hooks.createProcessManager = [] { new CProcessManager(); };
    hooks.deleteProcessManager = [] { delete CProcessManager::getSingletonPtr(); };
    hooks.setProcessManagerModule = [](const std::string& module) { CProcessManager::getSingletonPtr()->SetModule(module); };
    hooks.runCoreHost = [](std::u16string_view arguments) { return CProcessManager::RunCoreHost(arguments); };
    return VelmorMain(argc, argv, hooks);
}
