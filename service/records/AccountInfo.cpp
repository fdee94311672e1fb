/*
 * Reads login and result replies of the service's envelope into the account record. Parse has
 * ReadAccount fill a scratch record and moves it in only on success. ParseResult only maps the
 * envelope's outcome to a code. Both leave msg to Conclude.
 */
#include "service/records/AccountInfo.h"

#include "service/records/ReplyFields.h"

namespace records {

namespace {
// What ParseResult writes into msg for a reply it cannot read.
constexpr char16_t kUnreadableResult[] = u"解析数据错误";

// Every field is required with its kind. An absent or null "data" or "user" reads as an empty
// object, so it fails at its first field and leaves out partly filled.
bool ReadAccount(const reply::Json& envelope, AccountInfo& out)
{
    using reply::ReadNumber;
    using reply::ReadText;
    const reply::Json* data = reply::ReadSection(envelope, "data");
    if (data == nullptr || !ReadText(*data, "access_token", out.access_token) || !ReadText(*data, "affurl", out.affurl)
        || !ReadText(*data, "swoftdownload", out.swoftdownload) || !ReadText(*data, "clash_config", out.clash_config)
        || !ReadText(*data, "user_login_url", out.user_login_url))
        return false;
    const reply::Json* user = reply::ReadSection(*data, "user");
    return user != nullptr && ReadNumber(*user, "id", out.id) && ReadText(*user, "account", out.account)
        && ReadText(*user, "expired_at", out.expired_at) && ReadText(*user, "passwd", out.passwd)
        && ReadText(*user, "unusedTraffic", out.unusedTraffic) && ReadText(*user, "uuid", out.uuid)
        && ReadText(*user, "level", out.level) && ReadNumber(*user, "port", out.port)
        && ReadNumber(*user, "enable", out.enable);
}

} // namespace

bool AccountInfo::Parse(std::string_view reply)
{
    if (reply.empty())
        return false;
    // Read into a record of its own: only a reply read to its end replaces the account, so
    // a rejected one never leaves a new token beside the old expiry and id.
    AccountInfo read;
    const auto result
        = reply::ReadReply(reply, [&read](const reply::Json& envelope) { return ReadAccount(envelope, read); });
    if (result.outcome == reply::Envelope::Success) {
        // The move below replaces every field, msg included, so the current msg goes into read
        // first.
        read.msg = std::move(msg);
        *this = std::move(read);
    }
    return reply::Conclude(result, msg, kUnreadableLogin);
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
