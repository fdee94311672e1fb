#pragma once

#include <string>
#include <string_view>

#include "service/http/HttpTypes.h"

namespace http {

// RFC 3986 percent-encoding: the unreserved characters stay, every other byte is %XX.
std::string PercentEncode(std::string_view text);

// "name=value" pairs joined by "&", both sides encoded; an empty value sends the name alone.
std::string EncodeQuery(const Fields& query);

// "name=value" pairs joined by "&", both sides encoded; an empty value sends "name=".
std::string EncodeForm(const Fields& form);

} // namespace http
