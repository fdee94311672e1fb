/*
 * Runs the core: it opens and closes the HTTP, SOCKS and mixed proxy listeners to follow the
 * settings, hands every accepted connection to the session pool, and serves loads and setting
 * changes for the REST controller. Each load or patch runs under applyMutex_, in this order: the
 * listeners move first, then the shared state is replaced. A port that could not be opened is
 * written back as 0 before the state sees the settings. The controller's address and secret are
 * fixed by start, and later loads only print that they differ.
 */
#include "CoreServer.h"

#include "ConfigLoader.h"
#include "Output.h"
#include "ProxySessions.h"
#include "Text.h"

#include <array>
#include <set>

#include "Sockets.h"

namespace velmor::standin {

namespace {

using nlohmann::json;

// More parallel connections than a desktop makes; beyond it new ones are closed at once.
constexpr size_t kMaxSessions = 1024;

// Picks the singular or plural word, e.g. Count(1, "proxy", "proxies") gives "1 proxy" and a count
// of 0 gives "0 proxies".
std::string Count(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Reads one changed setting of a PATCH; the reason when it is not usable.
std::optional<std::string> PatchValue(const std::string& key, const json& value, GeneralConfig& next)
{
    // Lowercases before checking, so "Global" is stored as "global"; a non-text value or a word
    // outside the set is refused.
    auto oneOf = [&](std::string& field, const std::set<std::string>& allowed) -> std::optional<std::string> {
        if (!value.is_string())
            return "'" + key + "' must be a text";
        std::string text = Lower(value.get<std::string>());
        if (!allowed.count(text))
            return "invalid " + key + " '" + text + "'";
        field = text;
        return std::nullopt;
    };
    auto port = [&](int& field) -> std::optional<std::string> {
        // The range is checked on a long long before get<int>, so a value such as 70000 is refused
        // rather than narrowed.
        if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 65535)
            return "'" + key + "' must be a port from 0 to 65535";
        field = value.get<int>();
        return std::nullopt;
    };
    if (key == "mode")
        return oneOf(next.mode, Modes());
    if (key == "log-level")
        return oneOf(next.logLevel, LogLevels());
    if (key == "port")
        return port(next.port);
    if (key == "socks-port")
        return port(next.socksPort);
    if (key == "mixed-port")
        return port(next.mixedPort);
    // allow-lan and bind-address fall through to the common success return below; a key that
    // matches none of these branches is accepted and ignored.
    if (key == "allow-lan") {
        if (!value.is_boolean())
            return std::string("'allow-lan' must be true or false");
        next.allowLan = value.get<bool>();
    } else if (key == "bind-address") {
        // Only "*" or an IP literal is accepted; a host name is refused.
        if (!value.is_string() || (value.get<std::string>() != "*" && !IsIpLiteral(value.get<std::string>())))
            return std::string("invalid bind-address");
        next.bindAddress = value.get<std::string>();
    }
    return std::nullopt;   // other settings are not the stand-in's to change
}

} // namespace

CoreServer::CoreServer(std::string home, std::string startFile)
    : home_(std::move(home)), startFile_(std::move(startFile)), sessions_(kMaxSessions)
{
}

CoreServer::~CoreServer()
{
    stop();
}

bool CoreServer::start(CoreConfig config)
{
    // The summary is printed before any listener opens, so the listener lines follow it in the
    // output.
    describe(config, startFile_);
    {
        std::lock_guard lock(applyMutex_);
        moveListeners(config.general);
    }
    // The settings are copied before the config is moved into the state, because the controller
    // fields are read from the copy.
    const GeneralConfig general = config.general;
    state_.replace(std::move(config));
    controllerAddress_ = general.externalController;
    controllerSecret_ = general.secret;
    if (controllerAddress_.empty()) {
        PrintLine("RESTful API is off");
        return true;
    }
    std::string host;
    uint16_t port = 0;
    // The port is left at 0 if nothing is parsed; the form is relied on being valid here.
    SplitHostPort(controllerAddress_, host, port);   // the loader has checked the form
    controller_ = std::make_unique<Controller>(state_, *this, controllerSecret_);
    std::string error;
    // A controller that cannot bind is printed and dropped, and start still returns true, leaving
    // the proxy listeners running.
    if (!controller_->start(host, port, error)) {
        // As a current core does: the error is logged and the core runs on without its
        // controller, its listeners serving the start configuration.
        PrintLine("RESTful API: " + error);
        controller_.reset();
        return true;
    }
    PrintLine("RESTful API listening at " + controllerAddress_ +
              (controllerSecret_.empty() ? ", no secret set" : ", secret required"));
    return true;
}

void CoreServer::stop()
{
    // Makes a second call, such as the destructor's after an explicit stop, do nothing.
    if (stopped_)
        return;
    stopped_ = true;
    // The controller goes first, so no new load or patch arrives while the listeners are being
    // torn down.
    if (controller_)
        controller_->stop();
    {
        std::lock_guard lock(applyMutex_);
        http_.reset();
        socks_.reset();
        mixed_.reset();
    }
    // Sessions get the stop signal's descriptor through SessionEnv, so it is triggered before the
    // pool is closed.
    stop_.trigger();
    sessions_.close();
}

std::optional<std::string> CoreServer::loadFile(const std::string& path)
{
    try {
        // Only ConfigError becomes a returned reason; any other exception leaves this method.
        return apply(LoadConfigFile(path, home_), path);
    } catch (const ConfigError& e) {
        PrintLine("configuration " + path + " refused: " + e.what());
        return std::string(e.what());
    }
}

std::optional<std::string> CoreServer::loadText(const std::string& yaml)
{
    try {
        return apply(ParseConfigText(yaml, home_), "the configuration sent to the controller");
    } catch (const ConfigError& e) {
        PrintLine(std::string("configuration sent to the controller refused: ") + e.what());
        return std::string(e.what());
    }
}

std::optional<std::string> CoreServer::apply(CoreConfig config, const std::string& source)
{
    // The same lock as patchGeneral, so loads and patches from the controller never interleave
    // their listener moves and state writes.
    std::lock_guard lock(applyMutex_);
    moveListeners(config.general);
    // A changed controller address or secret is only reported; controllerAddress_ and
    // controllerSecret_ keep their start values.
    if (config.general.externalController != controllerAddress_ || config.general.secret != controllerSecret_)
        PrintLine("the RESTful API keeps the address and secret it started with");
    describe(config, source);
    state_.replace(std::move(config));
    return std::nullopt;
}

std::optional<std::string> CoreServer::patchGeneral(const json& changes)
{
    std::lock_guard lock(applyMutex_);
    // Every key is applied to a copy first, and the first refused one returns before any listener
    // moves, so a bad patch changes nothing.
    GeneralConfig next = state_.general();
    for (const auto& [key, value] : changes.items())
        if (auto error = PatchValue(key, value, next))
            return error;
    // Runs before setGeneral so that a port that failed to open is stored as 0.
    moveListeners(next);
    const GeneralConfig before = state_.general();
    state_.setGeneral(next);
    if (next.mode != before.mode)
        PrintLine("mode set to " + next.mode);
    if (next.logLevel != before.logLevel)
        PrintLine("log-level set to " + next.logLevel);
    if (next.allowLan != before.allowLan)
        PrintLine(std::string("allow-lan set to ") + (next.allowLan ? "true" : "false"));
    return std::nullopt;
}

ProxyListener::Handler CoreServer::handlerFor(Inbound kind, uint16_t port)
{
    return [this, kind, port](Fd client) {
        // The raw descriptor is taken out of the Fd so the task can capture it, and a new Fd in
        // the session thread owns it from then on.
        const int fd = client.release();
        bool started = sessions_.spawn([this, kind, port, fd] {
            Fd owned(fd);
            const SessionEnv env{&state_, stop_.fd(), port};
            if (kind == Inbound::Http)
                ServeHttpProxy(std::move(owned), env);
            else if (kind == Inbound::Socks)
                ServeSocks5(std::move(owned), env);
            else
                ServeMixed(std::move(owned), env);
        });
        // When the pool refuses the task, nothing has taken ownership of the descriptor, so it is
        // closed here.
        if (!started)
            CloseSocket(fd);
    };
}

void CoreServer::moveListeners(GeneralConfig& next)
{
    struct Slot {
        Inbound kind;
        const char* label;
        std::unique_ptr<ProxyListener>* listener;
        int* port;
        bool changed = false;
        std::string oldHost;
        uint16_t oldPort = 0;
    };
    // Each slot points at the listener member and at the port field in next, so a failed open can
    // write 0 back into next.
    std::array<Slot, 3> slots = {Slot{Inbound::Http, "HTTP proxy", &http_, &next.port},
                                 Slot{Inbound::Socks, "SOCKS proxy", &socks_, &next.socksPort},
                                 Slot{Inbound::Mixed, "mixed proxy", &mixed_, &next.mixedPort}};
    const std::string host = next.listenHost();

    // Changed listeners close first, so that two of them may swap ports.
    for (auto& slot : slots) {
        auto& current = *slot.listener;
        const bool wanted = *slot.port != 0;
        slot.changed = current ? (!wanted || current->host() != host || current->port() != *slot.port) : wanted;
        if (slot.changed && current) {
            slot.oldHost = current->host();
            slot.oldPort = current->port();
            current.reset();
            PrintLine(std::string(slot.label) + " closed at " + JoinHostPort(slot.oldHost, slot.oldPort));
        }
    }

    // A port that cannot be had leaves that listener off, as a core of the family does:
    // the load goes on, the output says why, and the settings show the port as 0.
    for (auto& slot : slots) {
        // An unchanged listener keeps running and is not reopened; a wanted port of 0 stays
        // closed.
        if (!slot.changed || *slot.port == 0)
            continue;
        // The value cannot exceed 65535, because PatchValue checks the range for patched ports.
        const auto port = static_cast<uint16_t>(*slot.port);
        std::string failure;
        *slot.listener = ProxyListener::Open(host, port, handlerFor(slot.kind, port), failure);
        if (*slot.listener) {
            PrintLine(std::string(slot.label) + " listening at " +
                      JoinHostPort((*slot.listener)->host(), (*slot.listener)->port()));
        } else {
            PrintLine(std::string("start ") + slot.label + " error: " + failure);
            *slot.port = 0;
        }
    }
}

void CoreServer::describe(const CoreConfig& config, const std::string& source) const
{
    PrintLine("loaded " + source + ": " + Count(config.proxies.size(), "proxy", "proxies") + ", " +
              Count(config.groups.size(), "group", "groups") + ", " + Count(config.rules.size(), "rule", "rules") +
              ", mode " + config.general.mode + ", log-level " + config.general.logLevel);
    // Prints one line per rule provider, with its entry count when it is loaded, and otherwise the
    // note saying why it is not.
    for (const auto& [name, provider] : config.providers) {
        if (provider.loaded)
            PrintLine("rule provider '" + name + "' (" + provider.type + "): " + Count(provider.ruleCount(), "entry", "entries"));
        else
            PrintLine("rule provider '" + name + "' (" + provider.type + "): not loaded, " + provider.note);
    }
    if (config.tunEnabled)
        PrintLine("TUN is not available in this core; traffic comes in through the proxy ports only");
}

} // namespace velmor::standin
