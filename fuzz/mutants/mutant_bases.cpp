/*
 * Builds the base files by name. The redb-written ones come through the interop tool's fixture
 * command; our own are built in memory through Database and an append made as the service makes
 * it. redb-regions is both: the tool's fixture with 300 of our appends after it. The kinds are
 * built once and returned by reference, so the pointers find_base hands out stay valid.
 */
#include "mutants/mutant_bases.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "history/history_log.h"
#include "mutants/interop_tool.h"
#include "redb/database.h"

namespace snv::mutants {

using redb::detail::Bytes;

const std::vector<BaseKind>& base_kinds() {
    static const std::vector<BaseKind> kinds = {
        {"redb-empty", "empty", "a new database without tables"},
        {"redb-history", "history:40:0", "40 entries in one leaf"},
        {"redb-big", "big:300", "300 entries of 300 bytes: branch and leaves"},
        {"redb-others", "others:30", "other tables of fixed and variable widths, a multimap"},
        {"redb-crash", "crash:8", "8 commits, never closed"},
        {"redb-crash-quick", "crash-quick:8", "8 quick-repair commits, never closed"},
        {"redb-nondurable", "nondurable:5", "5 durable and 5 non-durable commits, never closed"},
        {"redb-savepoint", "savepoint:5", "a persistent savepoint"},
        {"redb-regions", "regions:600", "regions of 16 pages, then 300 appends of ours"},
        {"own-pruned", "", "10064 appends of ours, pruned to 10000"},
        {"own-held", "", "a reader held across commits and the close: pages wait, one of order 1"},
    };
    return kinds;
}

const BaseKind* find_base(const std::string& name) {
    for (const BaseKind& kind : base_kinds())
        if (kind.name == name) return &kind;
    return nullptr;
}

namespace {

// Only the key and the padding vary, so a base comes out the same on every run; pad sets the
// entry's size.
std::string entry_text(std::uint64_t key, std::size_t pad) {
    return "{\"time\":\"2026-01-01T00:00:00\",\"kind\":\"executed\",\"action\":\"lock\","
           "\"detail\":\"base " +
           std::to_string(key) + " " + std::string(pad, 'x') + "\"}";
}

// One append as the service makes it, in a database kept open: the text under the largest key
// plus one, the table pruned to its limit, one commit.
redb::Status append(redb::Database& db, const std::string& text) {
    auto txn = db.begin_write();
    if (!txn) return std::unexpected(txn.error());
    auto table = txn->open_table(history::kHistoryTable);
    if (!table) return std::unexpected(table.error());
    // An empty table yields no last pair, so the first key is 0 and each later one is the largest
    // plus one, as check_entries expects.
    auto last = table->last();
    if (!last) return std::unexpected(last.error());
    if (auto r = table->insert(*last ? (*last)->first + 1 : 0, text); !r) return r;
    // The prune runs in the same transaction, so the insert and any pruning land in one commit.
    if (auto r = history::prune_history(*table); !r) return r;
    return txn->commit();
}

using Memory = std::shared_ptr<redb::InMemoryBackend::Contents>;

redb::Result<redb::Database> open_memory(const Memory& bytes) {
    return redb::Database::create(std::make_unique<redb::InMemoryBackend>(bytes));
}

std::optional<Bytes> failed(std::string* error, const std::string& what) {
    if (error != nullptr) *error = what;
    return std::nullopt;
}

// Appends count entries to the given bytes, empty or a fixture, closes the database and returns a
// copy of what it left.
std::optional<Bytes> appended(const Memory& bytes, int count, std::size_t pad, std::string* error) {
    auto db = open_memory(bytes);
    if (!db) return failed(error, "open: " + db.error().to_string());
    for (int i = 0; i < count; ++i)
        if (auto r = append(*db, entry_text(i, pad)); !r)
            return failed(error, "append: " + r.error().to_string());
    if (auto r = db->close(); !r) return failed(error, "close: " + r.error().to_string());
    return *bytes;
}

// A reader holds the state from before some commits and stays open across the close, so that
// the pages those commits gave up wait in the unreachable lists; the entries of 5000 bytes sit
// in pages of order 1, one of which is among them.
std::optional<Bytes> held_reader(std::string* error) {
    Memory bytes = std::make_shared<redb::InMemoryBackend::Contents>();
    auto db = open_memory(bytes);
    if (!db) return failed(error, "open: " + db.error().to_string());
    // Keys 3, 7 and 11 get 5000 bytes of padding, the rest 40.
    for (int i = 0; i < 12; ++i)
        if (auto r = append(*db, entry_text(i, i % 4 == 3 ? 5000 : 40)); !r)
            return failed(error, "append: " + r.error().to_string());
    // Taken after the twelfth commit, so it holds the state with keys 0 to 11.
    auto reader = db->begin_read();
    if (!reader) return failed(error, "begin read: " + reader.error().to_string());
    // Keys 13 and 15 are the large ones here.
    for (int i = 12; i < 16; ++i)
        if (auto r = append(*db, entry_text(i, i % 2 == 1 ? 5000 : 40)); !r)
            return failed(error, "append: " + r.error().to_string());
    if (auto r = db->close(); !r) return failed(error, "close: " + r.error().to_string());
    return *bytes;
}

std::optional<Bytes> from_fixture(const BaseKind& kind, const std::string& oracle,
                                  const std::string& scratch, std::string* error) {
    if (oracle.empty()) return failed(error, "written by the real redb: needs the interop tool");
    const std::string path = scratch + "/" + kind.name + ".fixture";
    // Removed first, so a command that reports success without writing cannot leave an old file to
    // be read.
    std::remove(path.c_str());
    const std::string command = "'" + oracle + "' fixture " + kind.fixture + " '" + path + "'";
    // Any nonzero status from system fails the base.
    if (std::system(command.c_str()) != 0) return failed(error, "failed: " + command);
    auto bytes = read_file(path);
    std::remove(path.c_str());
    if (!bytes) return failed(error, "no file from: " + command);
    return bytes;
}

}  // namespace

std::optional<Bytes> make_base(const BaseKind& kind, const std::string& oracle,
                               const std::string& scratch, std::string* error) {
    // 64 appends more than kHistoryLimit, with 20 x's each, on an empty database.
    if (kind.name == "own-pruned")
        return appended(std::make_shared<redb::InMemoryBackend::Contents>(),
                        static_cast<int>(history::kHistoryLimit) + 64, 20, error);
    if (kind.name == "own-held") return held_reader(error);
    auto fixture = from_fixture(kind, oracle, scratch, error);
    // Any fixture but redb-regions goes back as the tool wrote it, and a failed one passes its
    // none through.
    if (!fixture || kind.name != "redb-regions") return fixture;
    return appended(std::make_shared<redb::InMemoryBackend::Contents>(std::move(*fixture)), 300,
                    200, error);
}

}  // namespace snv::mutants
