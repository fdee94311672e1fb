/*
 * Turns the program's arguments into a CommandLine, stopping at the first unusable one and leaving
 * its reason in error. Once every argument is read, the home folder and the configuration file are
 * made absolute, and the file defaults to config.yaml inside the home folder.
 */
#include "CommandLine.h"

#include <filesystem>

#include "SystemText.h"

namespace velmor::standin {

namespace fs = std::filesystem;

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    std::string home;
    std::string file;
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            line.error = "unexpected argument: " + arg;
            return line;
        }
        // Only the leading "--" or "-" is dropped, so "---d" becomes "-d" and is refused as an
        // undefined flag.
        std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
        std::string value;
        bool hasValue = false;
        // The value is everything after the first '=', so "-d=a=b" gives the home "a=b".
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "t" || name == "v" || name == "h" || name == "help") {
            if (hasValue) {
                line.error = "flag -" + name + " takes no value";
                return line;
            }
            (name == "t" ? line.testOnly : name == "v" ? line.version : line.help) = true;
            continue;
        }
        if (name != "d" && name != "f") {
            line.error = "flag provided but not defined: -" + name;
            return line;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                line.error = "flag needs an argument: -" + name;
                return line;
            }
            // The next argument is taken as the value even when it starts with '-', so "-d -t"
            // sets the home to "-t".
            value = args[++i];
        }
        (name == "d" ? home : file) = value;
    }

    std::error_code ec;
    // Normalising "/cwd/." gives "/cwd/", so the trailing slash is dropped below, except when the
    // home is the root "/" itself.
    line.home = Utf8FromPath(fs::absolute(home.empty() ? fs::path(".") : PathFromUtf8(home), ec).lexically_normal());
    if (!line.home.empty() && line.home.size() > 1 && line.home.back() == '/')
        line.home.pop_back();
    line.configFile = file.empty() ? Utf8FromPath(PathFromUtf8(line.home) / "config.yaml")
                                   : Utf8FromPath(fs::absolute(PathFromUtf8(file), ec).lexically_normal());
    if (ec)
        line.error = "cannot resolve the paths: " + ec.message();
    return line;
}

const char* Usage()
{
    return "usage: syscode [-d <home directory>] [-f <configuration file>] [-t] [-v]";
}

} // namespace velmor::standin
