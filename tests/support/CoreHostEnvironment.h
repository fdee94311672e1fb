#pragma once

#include <filesystem>

#include "ChildProcess.h"
#include "TempDir.h"
#include "app/App.h"
#include "core/ProcessManager.h"
#include "platform/AppIdentity.h"
#include "platform/FileSystem.h"

namespace velmor::test {

// What the program holds when it starts a core: its state with the data directory locked
// (so the core host knows itself as one), its identity set, and a process manager whose
// core host is the program itself.
struct CoreHostEnvironment {
    CoreHostEnvironment()
    {
        std::filesystem::create_directory(start.file("Data"));
        app.CreateMembers();
        app.InitDirectories(start.path());
        platform::OpenDirectoryLocked(start.file("Data"));
        platform::SetAppUserModelId(u"com.orvanta.velmor");
        manager.SetModule(BinPath("velmor") + kProgramSuffix);
    }

    TempDir start;
    CApp app;
    CProcessManager manager;
};

} // namespace velmor::test
