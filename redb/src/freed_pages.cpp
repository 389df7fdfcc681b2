/*
 * Keeps the freed-pages tables of the system tree, whose rows are keyed by the id of the
 * transaction that gave the pages up plus a pagination counter, and list up to a chunk of page
 * numbers. record_freed_pages appends rows. free_pages_freed_before hands pages of older
 * transactions back to the allocator and drops their rows. visit_freed_pages lets a repair mark
 * every listed page. Each reads rows through for_each_listed, which rejects rows of transactions
 * newer than `newest`. Tree changes add the system pages they give up to `system_freed`, and the
 * table's definition is put back only when a row was added or removed.
 */
#include "freed_pages.h"

#include <algorithm>

#include "table_tree.h"

namespace redb::detail {

namespace {

// Keys are a fixed 16 bytes: the transaction id, then the pagination counter, as
// record_freed_pages stores them.
const TreeKind kFreedTree{{16, std::nullopt}, KeyOrder::freed_key};

// The table's definition, which must be of the types redb gives these tables.
Result<std::optional<InternalTableDefinition>> freed_table(TableTree& tables,
                                                           std::string_view table) {
    return tables.get_system(table, freed_pages_key_type(), freed_pages_value_type());
}

// The pages of one row: a u16 count, then that many page numbers (redb may reserve room for
// more). The row's key starts with the transaction that gave them up.
Status for_each_listed(ByteView key, ByteView row, std::uint64_t newest,
                       const std::function<Status(PageNumber)>& visit) {
    // The first 8 key bytes are the giving transaction's id.
    if (load_u64(key.data()) > newest)
        return std::unexpected(Error::corrupted("freed pages of a transaction not yet committed"));
    if (row.size() < 2) return std::unexpected(Error::corrupted("short page list"));
    const std::size_t n = load_u16(row.data());
    // For n = 3 the row needs at least 2 + 24 = 26 bytes; any bytes past that are ignored.
    if (row.size() < 2 + 8 * n) return std::unexpected(Error::corrupted("short page list"));
    for (std::size_t i = 0; i < n; ++i)
        if (auto s = visit(PageNumber::decode(load_u64(row.data() + 2 + 8 * i))); !s) return s;
    return {};
}

}  // namespace

Status free_pages_freed_before(PageStore& store, std::optional<BtreeHeader>& system_root,
                               std::string_view table, std::uint64_t before, std::uint64_t newest,
                               std::vector<PageNumber>& system_freed) {
    TableTree tables(store, system_root);
    auto def = freed_table(tables, table);
    if (!def) return std::unexpected(def.error());
    // A table that is missing or has no root has nothing to free and nothing is written.
    if (!*def || !(*def)->root) return {};
    Btree tree(store, kFreedTree);
    auto rows = tree.all((*def)->root);
    if (!rows) return std::unexpected(rows.error());
    auto allocated = [&](PageNumber page) -> Status {
        // A listed page must lie inside the layout and still be allocated, or the bookkeeping is
        // corrupt.
        if (!store.layout().page_offset(page) || !store.allocators().is_allocated(page))
            return std::unexpected(Error::corrupted("a freed page is not allocated"));
        return {};
    };
    bool changed = false;
    for (const Entry& row : *rows) {
        // With before = 10, rows keyed 10 or later stay and a row keyed 9 is freed.
        if (load_u64(row.key.data()) >= before) {
            // Freed by a later commit, but checked now, before this one writes anything.
            if (auto s = for_each_listed(row.key, row.value, newest, allocated); !s) return s;
            continue;
        }
        auto freed = for_each_listed(row.key, row.value, newest, [&](PageNumber page) -> Status {
            // Also a page listed twice: the second time it is free already.
            if (auto s = allocated(page); !s) return s;
            store.free_committed(page);
            return {};
        });
        if (!freed) return freed;
        // The row goes only after all its pages are freed; not finding it means the tree disagrees
        // with the rows just read.
        auto r = tree.remove((*def)->root, row.key, system_freed);
        if (!r) return std::unexpected(r.error());
        if (!*r) return std::unexpected(Error::corrupted("a freed-pages row cannot be found"));
        changed = true;
    }
    if (!changed) return {};
    (*def)->length = (*def)->root ? (*def)->root->length : 0;
    return tables.put(table, **def, system_freed);
}

Status record_freed_pages(PageStore& store, std::optional<BtreeHeader>& system_root,
                          std::string_view table, std::uint64_t txn, std::vector<PageNumber> pages,
                          std::size_t chunk, std::uint64_t& pagination,
                          std::vector<PageNumber>& system_freed) {
    TableTree tables(store, system_root);
    auto def = freed_table(tables, table);
    if (!def) return std::unexpected(def.error());
    InternalTableDefinition d =
        *def ? **def
             : InternalTableDefinition::normal(freed_pages_key_type(), freed_pages_value_type());
    // A table that did not exist is put even when `pages` is empty, so that it exists afterwards.
    bool changed = !*def;
    Btree tree(store, kFreedTree);
    while (!pages.empty()) {
        // Rows take pages from the back: 450 pages with chunk 400 give a first row of
        // pages[50..449] and a second of pages[0..49].
        const std::size_t take = std::min(chunk, pages.size());
        Bytes key(16), value(2 + 8 * take);
        store_u64(key.data(), txn);
        // The counter is passed in by reference, so further calls for the same transaction, such
        // as commit's flush rounds, make keys that differ.
        store_u64(key.data() + 8, pagination++);
        store_u16(value.data(), static_cast<std::uint16_t>(take));
        for (std::size_t i = 0; i < take; ++i)
            store_u64(value.data() + 2 + 8 * i, pages[pages.size() - take + i].encode());
        pages.resize(pages.size() - take);
        auto r = tree.insert(d.root, key, value, system_freed);
        if (!r) return std::unexpected(r.error());
        changed = true;
    }
    if (!changed) return {};
    d.length = d.root ? d.root->length : 0;
    return tables.put(table, d, system_freed);
}

Status visit_freed_pages(PageStore& store, std::optional<BtreeHeader>& system_root,
                         std::string_view table, std::uint64_t newest,
                         const std::function<Status(PageNumber)>& visit) {
    TableTree tables(store, system_root);
    auto def = freed_table(tables, table);
    if (!def) return std::unexpected(def.error());
    if (!*def || !(*def)->root) return {};
    Status bad;
    // The callback returns whether the row was fine; a failing row leaves its error in `bad`,
    // which is returned once the walk ends.
    auto walked = Btree(store, kFreedTree).for_each((*def)->root, [&](ByteView key, ByteView row) {
        bad = for_each_listed(key, row, newest, visit);
        return bad.has_value();
    });
    if (!walked) return walked;
    return bad;
}

}  // namespace redb::detail
