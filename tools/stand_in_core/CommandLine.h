#pragma once

#include <string>
#include <vector>

namespace velmor::standin {

// The command line of a core of the family (read as UTF-16 on Windows, SystemText.h): "-d <home>" and "-f <file>" in any order,
// also written "--d", "-d=<home>"; "-t" only checks the file, "-v" prints the version.
struct CommandLine {
    std::string home;         // absolute; the current folder when not given
    std::string configFile;   // absolute; <home>/config.yaml when not given
    bool testOnly = false;
    bool version = false;
    bool help = false;
    std::string error;        // not empty when the command line is not usable
};

CommandLine ParseCommandLine(int argc, char** argv);

const char* Usage();

} // namespace velmor::standin
