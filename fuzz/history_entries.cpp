#include "history_entries.h"

#include <memory>

#include "history/history_log.h"
#include "redb/database.h"

namespace snv::mutants {

std::optional<Entries> read_entries(redb::detail::ByteView image) {
    auto db = redb::Database::create(std::make_unique<redb::InMemoryBackend>(image));
    if (!db) return std::nullopt;
    auto txn = db->begin_read();
    if (!txn) return std::nullopt;
    Entries out;
    auto table = txn->open_table(history::kHistoryTable);
    if (!table) {
        if (table.error().kind == redb::ErrorKind::TableDoesNotExist) return out;
        return std::nullopt;
    }
    auto walked = table->for_each([&](const std::uint64_t& key, const std::string& value) {
        out[key] = value;
        return true;
    });
    if (!walked) return std::nullopt;
    return out;
}

EntryProblem check_entries(const Entries& before, const Entries& after, const std::string& text,
                           std::string* detail) {
    const std::uint64_t key = before.empty() ? 0 : before.rbegin()->first + 1;
    auto added = after.find(key);
    if (added == after.end() || added->second != text || after.rbegin()->first != key) {
        if (detail != nullptr)
            *detail = "key " + std::to_string(key) +
                      (added == after.end() ? " missing" : " not the new text or not the last");
        return EntryProblem::wrong_new_entry;
    }
    if (before.size() >= history::kHistoryLimit) return EntryProblem::none;
    for (const auto& [k, v] : before) {
        auto now = after.find(k);
        if (now == after.end() || now->second != v) {
            if (detail != nullptr)
                *detail = "key " + std::to_string(k) + (now == after.end() ? " gone" : " changed") +
                          " (" + std::to_string(before.size()) + " entries before, " +
                          std::to_string(after.size()) + " after)";
            return EntryProblem::lost;
        }
    }
    return EntryProblem::none;
}

}  // namespace snv::mutants
