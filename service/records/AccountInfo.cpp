#include "service/records/AccountInfo.h"

#include "service/records/ReplyFields.h"

namespace records {

namespace {
constexpr char16_t kUnreadableResult[] = u"解析数据错误";
} // namespace

bool AccountInfo::Parse(std::string_view reply)
{
    using reply::ReadNumber;
    using reply::ReadText;
    if (reply.empty())
        return false;
    const auto read = reply::ReadReply(reply, [this](const reply::Json& envelope) {
        const reply::Json* data = reply::ReadSection(envelope, "data");
        if (data == nullptr || !ReadText(*data, "access_token", access_token) || !ReadText(*data, "affurl", affurl)
            || !ReadText(*data, "swoftdownload", swoftdownload) || !ReadText(*data, "clash_config", clash_config)
            || !ReadText(*data, "user_login_url", user_login_url))
            return false;
        const reply::Json* user = reply::ReadSection(*data, "user");
        return user != nullptr && ReadNumber(*user, "id", id) && ReadText(*user, "account", account)
            && ReadText(*user, "expired_at", expired_at) && ReadText(*user, "passwd", passwd)
            && ReadText(*user, "unusedTraffic", unusedTraffic) && ReadText(*user, "uuid", uuid)
            && ReadText(*user, "level", level) && ReadNumber(*user, "port", port) && ReadNumber(*user, "enable", enable);
    });
    return reply::Conclude(read, msg, kUnreadableLogin);
}

int32_t AccountInfo::ParseResult(std::string_view reply)
{
    if (reply.empty())
        return -1;
    const auto read = reply::ReadReply(reply);
    if (reply::Conclude(read, msg, kUnreadableResult))
        return 200;
    return read.outcome == reply::Envelope::Refused ? *read.ret : -1;
}

} // namespace records
