#pragma once

#include <string>

namespace records {

// The e-mail and password the service task manager holds at one moment, as the browser
// links need them. A copy: the links never read the manager's guarded texts themselves.
struct HeldCredentials final {
    std::string email;
    std::string password;
};

} // namespace records
