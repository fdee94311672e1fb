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
    const auto read = reply::ReadReply(reply, [this](const reply::Json& envelope) {
        const reply::Json* data = reply::ReadSection(envelope, "data");
        return data != nullptr && reply::ReadText(*data, "appversion", appversion)
            && reply::ReadText(*data, "appdownload", appdownload) && reply::ReadText(*data, "appmsg", appmsg)
            && reply::ReadNumber(*data, "versionupdate", versionupdate);
    });
    if (read.outcome == reply::Envelope::Refused) {
        // The service's reason is not shown: the label keeps telling the version.
        msg = std::u16string(kVersionLabel) + std::u16string(kClientVersion);
        return false;
    }
    return reply::Conclude(read, msg, kUnreadableText);
}

} // namespace records
