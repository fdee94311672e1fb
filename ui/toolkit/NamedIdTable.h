#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// One entry of the table of the control names the layouts declare: a name of at most 51
// UTF-16 code units and its id.
struct SNamedID {
    char16_t name[52];
    int32_t id;
};

// The generated table, sorted by ordinal comparison of the names' UTF-16 code units, so
// look-ups search it as it stands.
extern const std::array<SNamedID, 35> UiNamedIdTable;

// A copy of such a table held by the application object, translating control names to ids
// and back. Names are compared exactly (case included).
class SNamedIdMap final {
public:
    void Init(const SNamedID* entries, size_t count, bool sorted);
    std::optional<int32_t> Str2ID(const QString& name) const;
    QString ID2Str(int32_t id) const;
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        std::u16string name;
        int32_t id;
    };
    std::vector<Entry> entries_;
};
