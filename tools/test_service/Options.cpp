/*
 * Turns the command line into Options and holds the usage text. ParseOptions walks the arguments
 * once, taking the word after each option as its value, and checks how the TLS options pair up
 * only after the whole line is read, so their order does not matter.
 */
#include "Options.h"

#include <charconv>

namespace velmor::testservice {

namespace {

// from_chars takes no sign or blanks, so "-1", " 80" and "80x" fail, as do an empty text and
// anything above 65535; port is left unchanged on failure.
bool ParsePort(const std::string& text, uint16_t& port)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

} // namespace

std::string UsageText()
{
    return "usage: velmor_test_service [options]\n"
           "  --port N             port on 127.0.0.1 (0, the default, picks a free one)\n"
           "  --port-file PATH     write the port there once listening\n"
           "  --fixture PATH       JSON fixture of accounts, configuration and nodes\n"
           "  --cert PATH --key PATH  serve HTTPS with this certificate and key\n"
           "  --tls-max-version V  highest TLS version offered over HTTPS: 1.2 or 1.3\n"
           "  --log PATH           append one line (time, method, path, status) per request\n"
           "  --fault JSON         a fault as POST /__control takes it (repeatable)\n"
           "  --help\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error)
{
    Options options;
    // The fixture path starts from VELMOR_TEST_SERVICE_FIXTURE and --fixture replaces it.
    options.fixturePath = VELMOR_TEST_SERVICE_FIXTURE;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help only sets a flag and parsing goes on, so a later bad argument still returns
        // nullopt.
        if (name == "--help" || name == "-h") {
            options.help = true;
            continue;
        }
        if (name.rfind("--", 0) != 0) {
            error = "unexpected argument: " + name;
            return std::nullopt;
        }
        // Every other option takes the next argument as its value, even one beginning with "--"; a
        // later repeat replaces an earlier one, except --fault, whose values accumulate.
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (name == "--port") {
            if (!ParsePort(value, options.port)) {
                error = "--port takes a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (name == "--port-file") {
            options.portFile = value;
        } else if (name == "--fixture") {
            options.fixturePath = value;
        } else if (name == "--cert") {
            options.certPath = value;
        } else if (name == "--key") {
            options.keyPath = value;
        } else if (name == "--tls-max-version") {
            if (value != "1.2" && value != "1.3") {
                error = "--tls-max-version takes 1.2 or 1.3";
                return std::nullopt;
            }
            options.tlsMaxVersion = value;
        } else if (name == "--log") {
            options.logPath = value;
        } else if (name == "--fault") {
            options.faults.push_back(value);
        } else {
            error = "unknown option: " + name;
            return std::nullopt;
        }
    }
    // Example: --cert alone fails here, and --tls-max-version 1.3 without --cert fails at the next
    // check.
    if (options.certPath.empty() != options.keyPath.empty()) {
        error = "--cert and --key go together";
        return std::nullopt;
    }
    if (!options.tlsMaxVersion.empty() && options.certPath.empty()) {
        error = "--tls-max-version needs --cert and --key";
        return std::nullopt;
    }
    return options;
}

} // namespace velmor::testservice
