// The core host: a second instance of the program that runs the core on a console of its
// own, reports it to the program, passes on its stop requests as Ctrl+C and keeps what
// the core wrote for the program's console window.
#include "ProcessManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <thread>


#include "app/FailureReport.h"
#include "core/CoreHostBlock.h"
#include "platform/ConsoleChannel.h"
#include "platform/ConsoleWindow.h"
#include "platform/CoreHostIpc.h"
#include "platform/LaunchNames.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"

namespace {

constexpr char kSource[] = "CProcessManager";
constexpr size_t kMaxConsoleText = 1 << 20; // older text is dropped beyond this
constexpr char kCompleted[] = "\n[Process completed]\n";
constexpr char kCtrlC = 0x03;

// What the core wrote, with the offsets the program's console window asks by.
class ConsoleText {
public:
    void Append(const char* data, size_t size)
    {
        text_.append(data, size);
        if (text_.size() > kMaxConsoleText) {
            size_t drop = text_.size() - kMaxConsoleText;
            text_.erase(0, drop);
            base_ += drop;
        }
    }
    std::string From(uint64_t offset) const
    {
        uint64_t start = offset < base_ ? base_ : offset;
        uint64_t end = base_ + text_.size();
        if (start > end)
            start = end;
        return std::to_string(end) + "\n" + text_.substr(static_cast<size_t>(start - base_));
    }

private:
    std::string text_;
    uint64_t base_ = 0;
};

std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + i, "%2x", &value) != 1)
            break;
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

int32_t CProcessManager::RunCoreHost(std::u16string_view arguments)
{
    std::unique_ptr<platform::SharedBlock> block;
    try {
        std::string guid = platform::Utf16ToUtf8Lossy(arguments.substr(0, std::min(arguments.size(), platform::kLaunchGuidLength)));
        if (uint32_t err = platform::SharedBlock::Open(platform::LaunchName(guid, platform::LaunchObject::kBlock), block))
            ThrowWin32(err, kSource, 353);
        std::unique_ptr<platform::NamedEvent> event;
        if (uint32_t err = platform::NamedEvent::Open(platform::LaunchName(guid, platform::LaunchObject::kEvent), event))
            ThrowWin32(err, kSource, 360);
        std::unique_ptr<platform::PseudoTerminal> console;
        if (uint32_t err = platform::PseudoTerminal::Open(console))
            ThrowWin32(err, kSource, 362);
        std::unique_ptr<platform::ConsoleChannelServer> channel;
        if (uint32_t err = platform::ConsoleChannelServer::Listen(platform::ConsoleChannelPath(guid), channel))
            ThrowWin32(err, kSource, 364);

        const CoreHostBlock launch = CoreHostBlock::Decode(block->Data(), block->Size());
        // A file the system will not run fails here, before the report, with the system's
        // own reason (missing, a folder, no run bit); one that is no program fails below.
        std::string program = platform::Utf16ToUtf8Lossy(launch.executable);
        if (uint32_t err = platform::ProgramFileError(program))
            ThrowWin32(err, kSource, 374);

        platform::SpawnRequest request;
        request.program = program;
        auto args = SplitCoreCommandLine(launch.commandLine);
        for (size_t i = 1; i < args.size(); ++i)
            request.arguments.push_back(platform::Utf16ToUtf8Lossy(args[i]));
        request.newSessionOnTerminal = true;
        request.terminal = console->SlavePath();
        uint32_t err = 0;
        pid_t core = platform::SpawnSuspended(request, err);
        if (core < 0)
            ThrowWin32(err, kSource, 374);
        std::shared_ptr<platform::ProcessHandle> coreHandle;
        if (uint32_t openErr = platform::ProcessHandle::Open(core, true, coreHandle))
            ThrowWin32(openErr, kSource, 374);

        CoreHostReport{static_cast<uint32_t>(core), static_cast<uint32_t>(core), platform::OwnConsoleWindowId()}.Encode(block->Data());

        // A Ctrl+C typed at the program's terminal is not ours to act on: only the
        // program's stop requests end the core.
        platform::IgnoreInterruptSignal();
        if (!event->Signal())
            ThrowLastError(kSource, 390);
        // The report and the stop requests share one event. The program lets the core go
        // on only after it has taken the report, so from then on every signal is a stop
        // request for us.
        while (!coreHandle->WaitForContinued(50) && !coreHandle->WaitForExit(0)) {
        }
        // A file the system cannot run fails the start here, as its creation does where the
        // system loads the program at once.
        if (uint32_t startErr = platform::WaitForProgramStart(core))
            ThrowWin32(startErr, kSource, 393);
        const int64_t started = platform::MonotonicMilliseconds();

        ConsoleText text;
        bool consoleOpen = true;
        std::optional<int> exitCode;
        int endSignal = 0;
        int64_t runMs = 0;
        for (;;) {
            // The core's end first: a status request that comes with it must see it.
            std::vector<int> fds;
            if (!exitCode)
                fds.push_back(coreHandle->Descriptor());
            if (consoleOpen)
                fds.push_back(console->Master());
            if (exitCode && platform::OwnConsoleKeyInput() >= 0)
                fds.push_back(platform::OwnConsoleKeyInput());
            fds.push_back(event->Descriptor());
            fds.push_back(channel->Descriptor());
            std::vector<int> ready;
            int count = platform::WaitReady(fds, -1, ready);
            if (count == -2)
                ThrowLastError(kSource, 406);
            if (count == -1)
                ThrowWin32(winerr::kTimeout, kSource, 410);
            // Everything that is ready gets its turn, so a chatty core cannot hold up a
            // stop request or the console window.
            for (int index : ready) {
                int fd = fds[static_cast<size_t>(index)];
                if (fd == event->Descriptor()) {
                    if (event->TryConsume() && !exitCode)
                        console->Write(std::string_view(&kCtrlC, 1));
                } else if (consoleOpen && fd == console->Master()) {
                    if (auto data = console->ReadAvailable())
                        text.Append(data->data(), data->size());
                    else
                        consoleOpen = false; // the core and everything on its terminal are gone
                } else if (!exitCode && fd == coreHandle->Descriptor()) {
                    exitCode = coreHandle->Reap(true);
                    endSignal = coreHandle->EndSignal();
                    runMs = platform::MonotonicMilliseconds() - started;
                    // What the core wrote last is still in the terminal, and shows there
                    // within the terminal's delay.
                    const int drainMs = 50 + platform::PseudoTerminal::ShowDelayMs();
                    while (consoleOpen && platform::WaitAny({console->Master()}, drainMs) == 0) {
                        auto data = console->ReadAvailable();
                        if (!data || data->empty())
                            break;
                        text.Append(data->data(), data->size());
                    }
                    consoleOpen = false;
                    text.Append(kCompleted, sizeof kCompleted - 1);
                    platform::WriteToOwnConsole(std::string_view(kCompleted, sizeof kCompleted - 1));
                } else if (exitCode && fd == platform::OwnConsoleKeyInput()) {
                    // A key pressed in the console's own window lets the core host go.
                    if (platform::TakeOwnConsoleKeyPress())
                        return 0;
                } else if (fd == channel->Descriptor()) {
                    std::string line;
                    int client = channel->Accept(line);
                    if (client < 0)
                        continue;
                    if (line.rfind("output ", 0) == 0) {
                        platform::ConsoleChannelServer::Answer(client, text.From(std::strtoull(line.c_str() + 7, nullptr, 10)));
                    } else if (line == "status") {
                        platform::ConsoleChannelServer::Answer(client, exitCode
                                ? "exited " + std::to_string(static_cast<uint32_t>(exitCode.value_or(0))) + " " + std::to_string(runMs)
                                    + " " + std::to_string(endSignal) + "\n"
                                : std::string("running\n"));
                    } else if (line.rfind("key ", 0) == 0) {
                        platform::ConsoleChannelServer::Answer(client, "ok\n");
                        // After the core's end a key press lets the core host go.
                        if (exitCode)
                            return 0;
                        console->Write(FromHex(line.substr(4)));
                    } else {
                        platform::ConsoleChannelServer::Answer(client, "unknown\n");
                    }
                }
            }
        }
    } catch (...) {
        HRESULT hr = ReportCaughtException(kSource, 420);
        // The exit status carries one byte only: the whole HRESULT goes where the program
        // looks when its core host ends before the report.
        if (block)
            EncodeCoreHostFailure(hr, block->Data(), block->Size());
        return hr;
    }
}
