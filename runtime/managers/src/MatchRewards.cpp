/*
 * Turns the JSON text of a match result into a UserReward. FromJson walks the sections and leans
 * on small helpers that look up members and check types and ranges; a failed check throws a
 * FormatException, so the caller gets a whole result or none. Absent members keep their defaults,
 * and null counts as absent for lists and sections but is refused for numbers. Member names match
 * in any case, while keys copied into the maps keep their spelling.
 */
#include "ZibbleRaiders/Managers/MatchRewards.h"

#include <nlohmann/json.hpp>
#include <Zr/Exceptions.h>

namespace ZibbleRaiders::Managers {

using nlohmann::json;

namespace {
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, independent of locale; bytes outside ASCII must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A member matched without regard to case; null when absent.
const json* Find(const json& object, std::string_view name) {
    // A value that is not an object simply has no members, so a daily limit given as 5 ends up
    // with default fields instead of an error.
    if (!object.is_object()) return nullptr;
    // The library's default object is sorted by key, so if "USERID" and "UserId" both occur, the
    // first wins wherever it stood in the text. The returned pointer lives only as long as the
    // object searched.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (SameIgnoringCase(it.key(), name)) return &it.value();
    return nullptr;
}

[[noreturn]] void Bad(const std::string& what) { throw Zr::FormatException("Match result: " + what); }

int64_t Integer(const json& v, const char* what) {
    // A number written as 1.0 is stored as floating point and is refused here.
    if (!v.is_number_integer()) Bad(std::string(what) + " is not an integer");
    return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
}

int32_t Int32(const json& v, const char* what) {
    const int64_t n = Integer(v, what);
    // Checked in 64 bits before narrowing, so 2147483648 is refused and does not wrap to a
    // negative number.
    if (n < INT32_MIN || n > INT32_MAX) Bad(std::string(what) + " is out of range");
    return static_cast<int32_t>(n);
}

std::vector<RewardItem> Items(const json& v) {
    // Null means an empty list; any other value that is not an array is an error.
    if (v.is_null()) return {};
    if (!v.is_array()) Bad("an item list is not an array");
    std::vector<RewardItem> items;
    for (const json& i : v) {
        if (!i.is_object()) Bad("an item is not an object");
        RewardItem item;
        if (const json* id = Find(i, "DefId")) {
            if (!id->is_string()) Bad("DefId is not text");
            item.DefId = id->get<std::string>();
        }
        if (const json* props = Find(i, "Properties"); props != nullptr && !props->is_null()) {
            if (!props->is_object()) Bad("Properties is not an object");
            for (auto it = props->begin(); it != props->end(); ++it) item.Properties[it.key()] = Integer(it.value(), "a property");
        }
        items.push_back(std::move(item));
    }
    return items;
}
} // namespace

// An item without the property counts as one, while a stored 0 is returned as 0. The key must be
// spelled exactly: {"quantity": 3} gives 3, {"Quantity": 3} gives 1.
int64_t RewardItem::GetQuantity() const {
    for (const auto& [key, value] : Properties)
        if (key == "quantity") return value;
    return 1;
}

UserReward UserReward::FromJson(std::string_view text) {
    json j;
    try {
        // Parser errors are rethrown through Bad, so callers have one exception type to handle.
        j = json::parse(text);
    } catch (const json::exception& e) {
        Bad(e.what());
    }
    if (!j.is_object()) Bad("not an object");
    UserReward r;
    if (const json* id = Find(j, "UserId")) {
        const int64_t n = Integer(*id, "UserId");
        // 4294967295 is the largest id accepted; the test has to come before the cast, which would
        // wrap 4294967296 to 0.
        if (n < 0 || n > UINT32_MAX) Bad("UserId is out of range");
        r.UserId = static_cast<uint32_t>(n);
    }
    if (const json* m = Find(j, "MatchRewards")) r.MatchRewards = Items(*m);
    if (const json* b = Find(j, "BonusRewards"); b != nullptr && !b->is_null()) {
        if (!b->is_object()) Bad("BonusRewards is not an object");
        const json* rewards = Find(*b, "Rewards");
        // An object without Rewards yields an empty list, whereas an absent or null BonusRewards
        // leaves the field untouched.
        r.BonusRewards = rewards != nullptr ? Items(*rewards) : std::vector<RewardItem>{};
    }
    if (const json* d = Find(j, "DailyLimits"); d != nullptr && !d->is_null()) {
        if (!d->is_object()) Bad("DailyLimits is not an object");
        for (auto it = d->begin(); it != d->end(); ++it) {
            DailyLimit limit;
            if (const json* c = Find(it.value(), "Current")) limit.Current = Int32(*c, "Current");
            if (const json* m = Find(it.value(), "Max")) limit.Max = Int32(*m, "Max");
            r.DailyLimits[it.key()] = limit;
        }
    }
    if (const json* l = Find(j, "LevelUpRewards"); l != nullptr && !l->is_null()) {
        if (!l->is_object()) Bad("LevelUpRewards is not an object");
        for (auto it = l->begin(); it != l->end(); ++it) {
            LevelReward reward;
            if (const json* level = Find(it.value(), "Level")) reward.Level = Int32(*level, "Level");
            if (const json* exp = Find(it.value(), "Experience")) reward.Experience = Int32(*exp, "Experience");
            // More lenient than the sections around it: a RewardsByLevel that is not an object is
            // skipped, yet the lists inside a valid one are still checked strictly.
            if (const json* by = Find(it.value(), "RewardsByLevel"); by != nullptr && by->is_object())
                for (auto b = by->begin(); b != by->end(); ++b) reward.RewardsByLevel[b.key()] = Items(b.value());
            r.LevelUpRewards[it.key()] = std::move(reward);
        }
    }
    return r;
}

} // namespace ZibbleRaiders::Managers
