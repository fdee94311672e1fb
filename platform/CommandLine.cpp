/*
 * Walks the text once with a single index: it skips blanks between arguments, then builds each
 * argument one character at a time while a flag records whether a quoted part is open.
 */
#include "platform/CommandLine.h"

// The C runtime's rules for splitting a command line, the same on every system.
namespace platform {

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::vector<std::string> SplitCommandLine(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        // Trailing blanks end the loop without adding an argument, so an empty or all-blank line
        // gives no arguments.
        if (i >= line.size())
            break;

        std::string argument;
        bool quoted = false;
        while (i < line.size()) {
            const char c = line[i];
            // A run of backslashes is counted before anything is added. For example, three
            // backslashes then a quote give one backslash and a literal quote, while four give two
            // backslashes and the quote then opens or closes quoting.
            if (c == '\\') {
                size_t slashes = 0;
                while (i < line.size() && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < line.size() && line[i] == '"') {
                    argument.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        argument.push_back('"');
                        ++i;
                    }
                    // An even count leaves the quote to act below.
                } else {
                    argument.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // The pair counts as one literal quote only inside a quoted part, and quoting
                // stays on. A lone "" outside gives an empty argument, which is still pushed
                // below.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument.push_back('"');
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            if (!quoted && IsBlank(c))
                break;
            argument.push_back(c);
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace platform
