#pragma once

#include <string>

#include "WinError.h"

namespace platform {

// The application's explicit identity (on the desktop: its desktop-file name). An empty id
// or one longer than 128 characters is refused with E_INVALIDARG, as the system does.
HRESULT SetAppUserModelId(const std::u16string& id);
std::u16string AppUserModelId();

} // namespace platform
