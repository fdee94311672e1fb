/*
 * Reads the rule-providers map into RuleProvider values. Each entry's type, behavior and format
 * are checked, and any path is resolved under the home directory and must pass IsSafePath. The
 * list is then filled: inline payloads directly, files through LoadFile, while http providers only
 * get a note. Every list line goes through AddEntry, which stores it as a domain, a CIDR or a
 * parsed rule according to the behavior, and drops lines that do not parse. Problems with a list
 * set note and leave loaded false; configuration errors throw ConfigError.
 */
#include "RuleProviders.h"

#include "Rules.h"
#include "SafePaths.h"
#include "SystemText.h"
#include "Text.h"
#include "YamlValues.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace velmor::standin {

namespace fs = std::filesystem;

namespace {

// Lists larger than this are not real rule lists; reading them would only cost memory.
constexpr std::uintmax_t kMaxListBytes = 64u * 1024 * 1024;

// A provider path must lie where the core may write and read, as the family requires.
std::string ResolvePath(const std::string& home, const std::string& path, const std::string& who)
{
    const std::string full = ResolveBelowHome(home, path);
    if (!IsSafePath(home, full))
        throw ConfigError(who + ": " + kNotSafePath + ": " + full);
    return full;
}

void AddEntry(RuleProvider& provider, const std::string& raw)
{
    // Blank lines and '#' comments are skipped, both in text files and in payload sequences.
    std::string entry = Trim(raw);
    if (entry.empty() || entry.front() == '#')
        return;
    // Entries the family cannot use are skipped there too; one bad line does not spoil a list.
    if (provider.behavior == "domain") {
        // Domains are stored lower-cased because matching compares them with the lower-cased host.
        provider.domains.push_back(Lower(entry));
    } else if (provider.behavior == "ipcidr") {
        Cidr cidr;
        if (ParseCidr(entry, cidr))
            provider.cidrs.push_back(cidr);
    } else {
        try {
            // Classical entries carry no target, so 'DOMAIN,example.com' is a full line. MATCH and
            // RULE-SET lines make ParseRule throw and are dropped.
            provider.rules.push_back(ParseRule(entry, false));
        } catch (const ConfigError&) {
        }
    }
}

void AddPayload(RuleProvider& provider, const YAML::Node& payload)
{
    // A payload that is not a sequence, and any non-scalar item in it, is ignored rather than
    // refused.
    if (!payload.IsSequence())
        return;
    for (const auto& item : payload)
        if (item.IsScalar())
            AddEntry(provider, item.Scalar());
}

void LoadFile(RuleProvider& provider)
{
    std::error_code ec;
    // The size is checked before reading, so an oversized file is never loaded into memory.
    auto size = fs::file_size(PathFromUtf8(provider.path), ec);
    if (ec) {
        provider.note = "cannot read " + provider.path + ": " + ec.message();
        return;
    }
    if (size > kMaxListBytes) {
        provider.note = provider.path + " is too large for a rule list";
        return;
    }
    // An mrs list gets a note and stays unloaded; its file is never opened.
    if (provider.format == "mrs") {
        provider.note = "binary rule lists are not read by this core";
        return;
    }
    std::ifstream in(PathFromUtf8(provider.path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that fails to open leaves a note instead of an empty loaded list.
    if (!in) {
        provider.note = "cannot read " + provider.path;
        return;
    }
    if (provider.format == "text") {
        std::string line;
        while (std::getline(text, line))
            AddEntry(provider, line);
    } else {
        // YAML parse errors become the note, so a broken list file does not refuse the
        // configuration.
        try {
            YAML::Node root = YAML::Load(text.str());
            if (!Present(root, "payload")) {
                provider.note = provider.path + " has no payload";
                return;
            }
            AddPayload(provider, root["payload"]);
        } catch (const YAML::Exception& e) {
            provider.note = provider.path + ": " + e.what();
            return;
        }
    }
    provider.loaded = true;
}

RuleProvider ReadProvider(const std::string& name, const YAML::Node& entry, const std::string& home)
{
    const std::string who = "rule provider '" + name + "'";
    if (!entry.IsMap())
        throw ConfigError(who + ": must be a map");
    RuleProvider provider;
    provider.name = name;
    auto text = [&](const std::string& key) {
        try {
            // TextValue errors are rethrown with the provider named in front, as in "rule provider
            // 'ads': ...".
            return TextValue(entry[key], key);
        } catch (const ConfigError& e) {
            throw ConfigError(who + ": " + e.what());
        }
    };
    if (!Present(entry, "type"))
        throw ConfigError(who + ": 'type' missing");
    provider.type = text("type");
    if (provider.type != "http" && provider.type != "file" && provider.type != "inline")
        throw ConfigError(who + ": unsupported type '" + provider.type + "'");
    if (!Present(entry, "behavior"))
        throw ConfigError(who + ": 'behavior' missing");
    provider.behavior = text("behavior");
    if (provider.behavior != "domain" && provider.behavior != "ipcidr" && provider.behavior != "classical")
        throw ConfigError(who + ": unsupported behavior '" + provider.behavior + "'");
    // The format defaults to yaml and is lower-cased, so 'Text' is accepted; type and behavior
    // must match exactly as written.
    provider.format = Present(entry, "format") ? Lower(text("format")) : "yaml";
    if (provider.format != "yaml" && provider.format != "text" && provider.format != "mrs")
        throw ConfigError(who + ": unsupported format '" + provider.format + "'");
    if (Present(entry, "interval")) {
        try {
            // The interval is only checked to be an integer; its value is not kept.
            IntegerValue(entry["interval"], "interval");
        } catch (const ConfigError& e) {
            throw ConfigError(who + ": " + e.what());
        }
    }
    if (provider.type == "http" && !Present(entry, "url"))
        throw ConfigError(who + ": 'url' missing");
    if (provider.type == "file" && !Present(entry, "path"))
        throw ConfigError(who + ": 'path' missing");
    // A given path is resolved and checked for any type, including http and inline.
    if (Present(entry, "path"))
        provider.path = ResolvePath(home, text("path"), who);

    if (provider.type == "http") {
        provider.note = "downloads are off in this core";
    } else if (provider.type == "file") {
        LoadFile(provider);
    } else {
        if (Present(entry, "payload"))
            AddPayload(provider, entry["payload"]);
        // Inline providers count as loaded even without a payload, in which case they match
        // nothing and carry no note.
        provider.loaded = true;
    }
    return provider;
}

} // namespace

std::map<std::string, RuleProvider> ReadRuleProviders(const YAML::Node& node, const std::string& home)
{
    std::map<std::string, RuleProvider> providers;
    if (!node.IsDefined() || node.IsNull())
        return providers;
    if (!node.IsMap())
        throw ConfigError("'rule-providers' must be a map");
    for (const auto& item : node) {
        std::string name = TextValue(item.first, "rule-providers");
        // If two keys yield the same name, the later entry replaces the earlier one.
        providers[name] = ReadProvider(name, item.second, home);
    }
    return providers;
}

} // namespace velmor::standin
