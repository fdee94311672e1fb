/*
 * Decodes url-encoded query or form text into a JSON object of strings: ParsePairs splits on "&"
 * and each pair's first "=", then decodes the key and the value with PercentDecode.
 */
#include "UrlForm.h"

namespace velmor::testservice {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // Two hex digits make one byte: "%41" gives 4 * 16 + 1 = 65.
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            // Skips both digits; the loop's ++i then moves past the second.
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

nlohmann::json ParsePairs(std::string_view text)
{
    nlohmann::json pairs = nlohmann::json::object();
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        // With no "&" left, the text becomes empty and the loop ends after this pair.
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        // Empty pieces, as from "a&&b" or a trailing "&", add no key.
        if (pair.empty())
            continue;
        size_t eq = pair.find('=');
        std::string key = PercentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
        pairs[key] = value;
    }
    return pairs;
}

} // namespace velmor::testservice
