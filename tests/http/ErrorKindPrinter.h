#pragma once

#include <ostream>

#include "service/http/CurlErrors.h"

namespace http {

// Lets test failures name the kind instead of dumping its bytes.
inline void PrintTo(ErrorKind kind, std::ostream* os) { *os << ErrorKindName(kind); }

} // namespace http
