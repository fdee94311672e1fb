#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// The signed-in account: the access token of the authenticated requests and what the
// account panel shows.
class AccountInfo final {
public:
    // What Parse puts into msg for a login reply it cannot read.
    static constexpr char16_t kUnreadableLogin[] = u"解析数据错误,网络问题,重新登录或者使用备用软件";

    // Reads a login or register reply. False for an empty body (nothing changes), for a
    // refusal (msg := the service's "msg") and for a reply that cannot be read (msg := the
    // fixed failure text). The fields are replaced only by a reply read to its end.
    bool Parse(std::string_view reply);

    // Reads any reply of the service's envelope into a code: 200 when "ret" is 1, the
    // reply's own "ret" otherwise (msg := its "msg"), -1 for an empty body (nothing
    // changes) or an unreadable one (msg := the fixed failure text). Writes only msg.
    int32_t ParseResult(std::string_view reply);

    std::u16string msg;
    std::string account;
    std::string expired_at;
    std::string passwd;
    std::string unusedTraffic;
    std::string uuid;
    std::string level;
    std::string access_token;
    int32_t enable = 0;
    std::string affurl;
    std::string swoftdownload;
    std::string clash_config;
    std::string user_login_url;
    int32_t id = 0;
    int32_t port = 0;
};

} // namespace records
