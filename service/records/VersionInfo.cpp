#include "service/records/VersionInfo.h"

#include "service/records/ReplyFields.h"

namespace service {

namespace {
constexpr char16_t kUnreadableText[] = u"解析数据错误";
constexpr std::u16string_view kVersionLabel = u"当前版本号:";
} // namespace

bool VersionInfo::Parse(std::string_view reply)
{
    if (reply.empty())
        return false;
    try {
        if (const auto envelope = reply::ParseObject(reply)) {
            int32_t ret = 0;
            std::string refusal;
            switch (reply::ReadEnvelope(*envelope, ret, refusal)) {
            case reply::Envelope::Refused:
                // The service's reason is not shown: the label keeps telling the version.
                msg = std::u16string(kVersionLabel) + std::u16string(kClientVersion);
                return false;
            case reply::Envelope::Success:
                if (const reply::Json* data = reply::ReadSection(*envelope, "data");
                    data != nullptr && reply::ReadText(*data, "appversion", appversion)
                    && reply::ReadText(*data, "appdownload", appdownload)
                    && reply::ReadText(*data, "appmsg", appmsg)
                    && reply::ReadNumber(*data, "versionupdate", versionupdate))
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
