#include "service/records/VersionInfo.h"

#include "service/records/ReplyFields.h"

namespace records {

namespace {
constexpr char16_t kUnreadableText[] = u"解析数据错误";
constexpr std::u16string_view kVersionLabel = u"当前版本号:";
} // namespace

bool VersionInfo::Parse(std::string_view reply)
{
    if (reply.empty())
        return false;
    // Read into a record of its own: only a reply read to its end replaces the version.
    VersionInfo fresh;
    const auto read = reply::ReadReply(reply, [&fresh](const reply::Json& envelope) {
        const reply::Json* data = reply::ReadSection(envelope, "data");
        return data != nullptr && reply::ReadText(*data, "appversion", fresh.appversion)
            && reply::ReadText(*data, "appdownload", fresh.appdownload)
            && reply::ReadText(*data, "appmsg", fresh.appmsg)
            && reply::ReadNumber(*data, "versionupdate", fresh.versionupdate);
    });
    if (read.outcome == reply::Envelope::Success) {
        fresh.msg = std::move(msg);
        *this = std::move(fresh);
    }
    if (read.outcome == reply::Envelope::Refused) {
        // The service's reason is not shown: the label keeps telling the version.
        msg = std::u16string(kVersionLabel) + std::u16string(kClientVersion);
        return false;
    }
    return reply::Conclude(read, msg, kUnreadableText);
}

} // namespace records
