#include "service/records/SystemConfig.h"

#include "service/records/ReplyFields.h"

namespace records {

namespace {
constexpr char16_t kUnreadableText[] = u"解析数据错误,网络问题重启软件或者使用备用软件";
} // namespace

bool SystemConfig::Parse(std::string_view reply)
{
    if (reply.empty())
        return false;
    const auto read = reply::ReadReply(reply, [this](const reply::Json& envelope) {
        const reply::Json* data = reply::ReadSection(envelope, "data");
        return data != nullptr && reply::ReadText(*data, "user_login_url", user_login_url)
            && reply::ReadText(*data, "affurl", affurl) && reply::ReadText(*data, "user_ticket", user_ticket)
            && reply::ReadText(*data, "user_reg", user_reg) && reply::ReadText(*data, "user_reset", user_reset)
            && reply::ReadText(*data, "user_tutorial", user_tutorial) && reply::ReadNumber(*data, "tag", tag);
    });
    return reply::Conclude(read, msg, kUnreadableText);
}

} // namespace records
