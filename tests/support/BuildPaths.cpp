// The only file that knows where the build and the sources are: the paths stay out of every
// other file's compile command, so a compiler cache serves clones at other paths too.
#include "BuildPaths.h"

namespace velmor::test {

std::string BinDir()
{
    return VELMOR_BIN_DIR;
}

std::string BinPath(const std::string& name)
{
    return BinDir() + "/" + name;
}

std::string SourcePath(const std::string& relative)
{
    return std::string(VELMOR_SOURCE_DIR) + "/" + relative;
}

} // namespace velmor::test
