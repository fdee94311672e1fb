/*
 * Turns texts into the percent-encoded forms sent on the wire. PercentEncode handles one text byte
 * by byte. EncodeQuery and EncodeForm join fields with it in list order and differ only in how an
 * empty value is written.
 */
#include "service/http/UrlEncoding.h"

namespace http {

std::string PercentEncode(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        // The unsigned byte keeps b >> 4 within 0-15 for bytes from 0x80 up: the UTF-8 bytes C3 A9
        // become "%C3%A9", and a space becomes "%20", never "+".
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::string EncodeQuery(const Fields& query)
{
    std::string out;
    for (const Field& f : query) {
        if (!out.empty())
            out.push_back('&');
        out += PercentEncode(f.name);
        if (!f.value.empty()) {
            out.push_back('=');
            out += PercentEncode(f.value);
        }
    }
    return out;
}

std::string EncodeForm(const Fields& form)
{
    std::string out;
    for (const Field& f : form) {
        if (!out.empty())
            out.push_back('&');
        out += PercentEncode(f.name);
        out.push_back('=');
        out += PercentEncode(f.value);
    }
    return out;
}

} // namespace http
