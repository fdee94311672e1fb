#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velmor::testservice {

// Percent-decodes one key or value of a query or an url-encoded form ("+" is a blank).
// A "%" not followed by two hexadecimal digits stays as it is.
std::string PercentDecode(std::string_view text);

// "a=1&b=&c" → {"a":"1","b":"","c":""}; a key given twice keeps its last value.
nlohmann::json ParsePairs(std::string_view text);

} // namespace velmor::testservice
