#include "service/records/SystemConfig.h"

#include "service/records/ReplyFields.h"

namespace service {

namespace {
constexpr char16_t kUnreadableText[] = u"解析数据错误,网络问题重启软件或者使用备用软件";
} // namespace

bool SystemConfig::Parse(std::string_view reply)
{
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
            case reply::Envelope::Success:
                if (const reply::Json* data = reply::ReadSection(*envelope, "data");
                    data != nullptr && reply::ReadText(*data, "user_login_url", user_login_url)
                    && reply::ReadText(*data, "affurl", affurl) && reply::ReadText(*data, "user_ticket", user_ticket)
                    && reply::ReadText(*data, "user_reg", user_reg) && reply::ReadText(*data, "user_reset", user_reset)
                    && reply::ReadText(*data, "user_tutorial", user_tutorial) && reply::ReadNumber(*data, "tag", tag))
                    return true;
                break;
            case reply::Envelope::Unreadable:
                break;
            }
        }
    } catch (const std::exception&) {
        // Only allocation can throw here; it counts as an unreadable reply.
    }
    msg = kUnreadableText;
    return false;
}

} // namespace service
