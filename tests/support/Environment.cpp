/*
 * A scoped variable reads the variable's earlier value at construction, sets the new one, and
 * restores or removes it in the destructor.
 */
#include "Environment.h"

#include <cstdlib>

#include "platform/SystemInit.h"
#include "platform/TextCodec.h"

namespace velmor::test {

namespace {

void Set(const std::string& name, const std::optional<std::string>& value)
{
#ifdef _WIN32
    const std::u16string wideName = platform::Utf8ToUtf16Lossy(name);
    // On Windows a missing earlier value becomes an empty one, and _wputenv_s removes a variable
    // given an empty value.
    const std::u16string wideValue = platform::Utf8ToUtf16Lossy(value.value_or(std::string()));
    // The C runtime's copy and the process's own block (what children inherit) both.
    _wputenv_s(reinterpret_cast<const wchar_t*>(wideName.c_str()), reinterpret_cast<const wchar_t*>(wideValue.c_str()));
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}

} // namespace

ScopedVariable::ScopedVariable(std::string name, const std::string& value)
    : name_(std::move(name)), previous_(platform::EnvironmentValue(name_.c_str()))
{
    Set(name_, value);
}

ScopedVariable::~ScopedVariable()
{
    Set(name_, previous_);
}

} // namespace velmor::test
