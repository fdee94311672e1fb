#pragma once

#include <array>
#include <string_view>

// The files the program writes, each through its atomic writer (platform/AtomicFile.h), by
// the folder that holds them. The sweep at start removes the unfinished replacements of
// these names and of nothing else, so every file the program comes to write is named here.
namespace written_files {

// In the data directory.
inline constexpr char16_t kSettings[] = u"Orvanta.json";
inline constexpr char16_t kSystemProxyRecord[] = u"system_proxy.txt";
// In its Config folder.
inline constexpr char16_t kBaseConfig[] = u"config_info.yaml";
inline constexpr char16_t kSystemProxyConfig[] = u"config.yaml";
inline constexpr char16_t kTunConfig[] = u"tun_config.yaml";

inline constexpr std::array<std::u16string_view, 2> kInDataDir{kSettings, kSystemProxyRecord};
inline constexpr std::array<std::u16string_view, 3> kInConfigDir{kBaseConfig, kSystemProxyConfig, kTunConfig};

} // namespace written_files
