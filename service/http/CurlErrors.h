#pragma once

#include "service/http/HttpTypes.h"

namespace http {

// The kind of a libcurl result code (CURLcode as int).
ErrorKind KindOfCurlCode(int code);

// The kind's name, for diagnostics.
const char* ErrorKindName(ErrorKind kind);

} // namespace http
