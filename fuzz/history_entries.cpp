/*
 * Reads the history table from a database image with our own library, then judges an append by
 * comparing the entries read before and after it. read_entries walks the table in its tree order
 * inside one read transaction, so last ends as the key listed last. check_entries looks for the
 * new text under that key plus one. Only below the limit does it also check each older entry
 * unchanged.
 */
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
        // A missing table reads as an empty history: no entries and a recorded count of 0.
        if (table.error().kind == redb::ErrorKind::TableDoesNotExist) return out;
        return std::nullopt;
    }
    out.recorded = table->len();
    auto walked = table->for_each([&](const std::uint64_t& key, const std::string& value) {
        out.add(key, value);
        return true;
    });
    if (!walked) return std::nullopt;
    return out;
}

EntryProblem check_entries(const Entries& before, const Entries& after, const std::string& text,
                           std::string* detail) {
    // No entries gives key 0; a last key of 41 gives 42.
    const std::uint64_t key = before.last ? *before.last + 1 : 0;
    auto added = after.by_key.find(key);
    if (added == after.by_key.end() || added->second != text || after.last != key) {
        if (detail != nullptr)
            *detail =
                "key " + std::to_string(key) +
                (added == after.by_key.end() ? " missing" : " not the new text or not the last");
        return EntryProblem::wrong_new_entry;
    }
    // Either count at the limit means a prune may have dropped old entries, so none of them are
    // checked.
    if (before.by_key.size() >= history::kHistoryLimit || before.recorded >= history::kHistoryLimit)
        return EntryProblem::none;
    for (const auto& [k, v] : before.by_key) {
        auto now = after.by_key.find(k);
        if (now == after.by_key.end() || now->second != v) {
            if (detail != nullptr)
                *detail = "key " + std::to_string(k) +
                          (now == after.by_key.end() ? " gone" : " changed") + " (" +
                          std::to_string(before.by_key.size()) + " entries before, " +
                          std::to_string(after.by_key.size()) + " after)";
            return EntryProblem::lost;
        }
    }
    return EntryProblem::none;
}

}  // namespace snv::mutants
