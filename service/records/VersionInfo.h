#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace records {

// The client's own version, shown to the user and sent with the version requests.
inline constexpr std::u16string_view kClientVersion = u"1.3.0";

// The service's answer to the version check.
class VersionInfo final {
public:
    // Reads a version reply. False for an empty body (nothing changes), for a refusal
    // (msg := "当前版本号:" and the client's own version; the service's "msg" must still
    // be a text) and for a reply that cannot be read (msg := the fixed failure text).
    // The fields are replaced only by a reply read to its end.
    bool Parse(std::string_view reply);

    std::u16string msg;
    std::string appversion;
    std::string appdownload;
    std::string appmsg;
    int32_t versionupdate = 0;
};

} // namespace records
