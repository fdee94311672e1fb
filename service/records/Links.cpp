// The browser links built from the system configuration.
#include "service/records/SystemConfig.h"

#include "service/records/ReplyFields.h"

namespace service {

namespace {

// RFC 3986: the unreserved characters stay, every other byte becomes %XX. The held
// texts end at their first NUL, as the manager keeps them.
std::u16string PercentEncoded(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    text = text.substr(0, text.find('\0'));
    std::u16string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
            || b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out.push_back(static_cast<char16_t>(b));
        } else {
            out.push_back(u'%');
            out.push_back(static_cast<char16_t>(kHex[b >> 4]));
            out.push_back(static_cast<char16_t>(kHex[b & 0x0F]));
        }
    }
    return out;
}

std::u16string WithCredentials(const std::string& base, int32_t tag, const HeldCredentials& held)
{
    std::u16string url = reply::DisplayText(base);
    if (tag == 1)
        return url;
    // "?" is added even when the base holds a query already: the service's pages are
    // built for this form.
    url += u"?email=";
    url += PercentEncoded(held.email);
    url += u"&password=";
    url += PercentEncoded(held.password);
    return url;
}

} // namespace

std::u16string SystemConfig::LoginUrl(const HeldCredentials& held) const
{
    return WithCredentials(user_login_url, tag, held);
}

std::u16string SystemConfig::TicketUrl(const HeldCredentials& held) const
{
    return WithCredentials(user_ticket, tag, held);
}

std::u16string SystemConfig::AffiliateUrl(const HeldCredentials& held) const
{
    return WithCredentials(affurl, tag, held);
}

std::u16string SystemConfig::TutorialUrl() const
{
    return reply::DisplayText(user_tutorial);
}

} // namespace service
