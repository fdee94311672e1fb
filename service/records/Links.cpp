// The browser links built from the system configuration.
#include "service/records/SystemConfig.h"

#include "service/http/UrlEncoding.h"
#include "service/records/ReplyFields.h"

namespace records {

namespace {

// The held texts end at their first NUL, as the manager keeps them; the encoding is the
// one every request uses (RFC 3986), so the result is plain ASCII.
std::u16string PercentEncoded(std::string_view text)
{
    const std::string encoded = http::PercentEncode(text.substr(0, text.find('\0')));
    return std::u16string(encoded.begin(), encoded.end());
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

} // namespace records
