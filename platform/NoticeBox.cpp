/*
 * Non-Windows build: no system box, so the caller shows its own.
 */
#include "NoticeBox.h"

namespace platform {

bool ShowSystemNotice(const std::u16string&)
{
    return false;
}

} // namespace platform
