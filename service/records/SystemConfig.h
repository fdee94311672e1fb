#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "service/records/HeldCredentials.h"

namespace records {

// The service's system configuration: the web pages it names and whether they take the
// user's credentials.
class SystemConfig final {
public:
    // Reads a configuration reply. False for an empty body (nothing changes), for a
    // refusal (msg := the service's "msg") and for a reply that cannot be read (msg := the
    // fixed failure text). The fields are replaced only by a reply read to its end.
    bool Parse(std::string_view reply);

    // The browser links, built afresh from the current fields. With tag 1 the first
    // three are their base texts alone; otherwise the held e-mail and password follow
    // as "?email=...&password=...", percent-encoded so that "&", "#" or "+" in them
    // reach the service unchanged. The tutorial link never carries credentials.
    std::u16string LoginUrl(const HeldCredentials& held) const;
    std::u16string TicketUrl(const HeldCredentials& held) const;
    std::u16string AffiliateUrl(const HeldCredentials& held) const;
    std::u16string TutorialUrl() const;

    std::u16string msg;
    std::string user_reg;
    std::string user_reset;
    std::string user_login_url;
    std::string affurl;
    std::string user_ticket;
    std::string user_tutorial;
    int32_t tag = 0;
};

} // namespace records
