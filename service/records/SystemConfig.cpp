/*
 * Reads the configuration reply through the shared envelope reader, filling a scratch record that
 * replaces this one only when every field was read.
 */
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
    // Read into a record of its own: only a reply read to its end replaces the links.
    SystemConfig read;
    // Any absent or wrong-kind field, or a "data" that is not an object, makes the reply
    // Unreadable.
    const auto result = reply::ReadReply(reply, [&read](const reply::Json& envelope) {
        const reply::Json* data = reply::ReadSection(envelope, "data");
        return data != nullptr && reply::ReadText(*data, "user_login_url", read.user_login_url)
            && reply::ReadText(*data, "affurl", read.affurl)
            && reply::ReadText(*data, "user_ticket", read.user_ticket)
            && reply::ReadText(*data, "user_reg", read.user_reg)
            && reply::ReadText(*data, "user_reset", read.user_reset)
            && reply::ReadText(*data, "user_tutorial", read.user_tutorial)
            && reply::ReadNumber(*data, "tag", read.tag);
    });
    if (result.outcome == reply::Envelope::Success) {
        // Keeps the current msg, which the move assignment below would otherwise replace with an
        // empty text.
        read.msg = std::move(msg);
        *this = std::move(read);
    }
    // On failure, sets msg to the refusal's reason or to the fixed text.
    return reply::Conclude(result, msg, kUnreadableText);
}

} // namespace records
