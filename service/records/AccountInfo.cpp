#include "service/records/AccountInfo.h"

#include "service/records/ReplyFields.h"

namespace service {

namespace {
constexpr char16_t kUnreadableResult[] = u"解析数据错误";
} // namespace

bool AccountInfo::Parse(std::string_view reply)
{
    using reply::ReadNumber;
    using reply::ReadText;
    if (reply.empty())
        return false;
    try {
        if (const auto envelope = reply::ParseObject(reply)) {
            int32_t ret = 0;
            std::string refusal;
            switch (reply::ReadEnvelope(*envelope, ret, refusal)) {
            case reply::Envelope::Refused:
                msg = reply::DisplayText(refusal);
                return false;
            case reply::Envelope::Success: {
                const reply::Json* data = reply::ReadSection(*envelope, "data");
                if (data == nullptr || !ReadText(*data, "access_token", access_token)
                    || !ReadText(*data, "affurl", affurl) || !ReadText(*data, "swoftdownload", swoftdownload)
                    || !ReadText(*data, "clash_config", clash_config)
                    || !ReadText(*data, "user_login_url", user_login_url))
                    break;
                const reply::Json* user = reply::ReadSection(*data, "user");
                if (user != nullptr && ReadNumber(*user, "id", id) && ReadText(*user, "account", account)
                    && ReadText(*user, "expired_at", expired_at) && ReadText(*user, "passwd", passwd)
                    && ReadText(*user, "unusedTraffic", unusedTraffic) && ReadText(*user, "uuid", uuid)
                    && ReadText(*user, "level", level) && ReadNumber(*user, "port", port)
                    && ReadNumber(*user, "enable", enable))
                    return true;
                break;
            }
            case reply::Envelope::Unreadable:
                break;
            }
        }
    } catch (const std::exception&) {
        // Only allocation can throw here; it counts as an unreadable reply.
    }
    msg = AccountInfo::kUnreadableLogin;
    return false;
}

int32_t AccountInfo::ParseResult(std::string_view reply)
{
    if (reply.empty())
        return -1;
    try {
        if (const auto envelope = reply::ParseObject(reply)) {
            int32_t ret = 0;
            std::string refusal;
            switch (reply::ReadEnvelope(*envelope, ret, refusal)) {
            case reply::Envelope::Success:
                return 200;
            case reply::Envelope::Refused:
                msg = reply::DisplayText(refusal);
                return ret;
            case reply::Envelope::Unreadable:
                break;
            }
        }
    } catch (const std::exception&) {
        // Only allocation can throw here; it counts as an unreadable reply.
    }
    msg = kUnreadableResult;
    return -1;
}

} // namespace service
