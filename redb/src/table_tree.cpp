/*
 * Reads and writes a tree that maps table names to encoded InternalTableDefinition values, and
 * walks the trees those definitions name. Each call builds a Btree over the shared PageStore in
 * the shape table_kind derives from a definition, so the stored definition alone decides how a
 * table's pages are read. For multimap tables, for_each_value_tree pulls value-subtree roots out
 * of the outer leaves so that page walks and checksum passes reach them too.
 */
#include "table_tree.h"

namespace redb::detail {

// Keys keep the definition's fixed width; a multimap's outer values stay variable-width because
// each holds an inline set or a tagged subtree header, whatever the value type's width.
TreeKind table_kind(const InternalTableDefinition& d) {
    return {{d.fixed_key_size, d.multimap() ? std::nullopt : d.fixed_value_size},
            key_order_of(d.key_type, d.fixed_key_size)};
}

namespace {

// A multimap table's value sets: a leaf value is either an inline set or, tagged so, the root
// of a tree of the values as keys (with zero-width values).
Status for_each_value_tree(PageStore& store, const InternalTableDefinition& d,
                           const std::function<Status(Btree&, const BtreeHeader&)>& visit) {
    if (!d.multimap()) return {};
    // Every value subtree has one shape: the value type's width and order become its key's, and
    // its values are zero bytes wide.
    Btree values(store, {{d.fixed_value_size, 0u}, key_order_of(d.value_type, d.fixed_value_size)});
    // Roots are gathered during the outer walk and visited only after it, so a malformed leaf
    // anywhere is reported before any subtree is visited.
    std::vector<BtreeHeader> roots;
    Status bad;
    auto walked = Btree(store, table_kind(d)).for_each(d.root, [&](ByteView, ByteView value) {
        if (value.empty()) {
            bad = std::unexpected(Error::corrupted("multimap value without a type"));
            return false;
        }
        // Leaves with another tag hold their set inline and have no pages of their own to visit.
        if (value[0] != format::kMultimapSubtree) return true;
        if (value.size() < 1 + format::kBtreeHeaderSize) {
            bad = std::unexpected(Error::corrupted("multimap subtree header too short"));
            return false;
        }
        roots.push_back(BtreeHeader::decode(value.data() + 1));
        return true;
    });
    // An error from the walk itself wins over one the callback recorded.
    if (!walked) return walked;
    if (!bad) return bad;
    for (const BtreeHeader& root : roots)
        if (auto s = visit(values, root); !s) return s;
    return {};
}

}  // namespace

Result<std::optional<InternalTableDefinition>> TableTree::get(std::string_view name) {
    auto value = tree_.get(root_, text_bytes(name));
    if (!value) return std::unexpected(value.error());
    // A missing name is an empty result, not an error.
    if (!*value) return std::optional<InternalTableDefinition>{};
    // Decoding checks the root against the file's layout, so a definition pointing outside the
    // file fails here rather than in a later read.
    auto d = InternalTableDefinition::decode(**value, store_.layout());
    if (!d) return std::unexpected(d.error());
    return std::optional(std::move(*d));
}

Result<std::optional<InternalTableDefinition>> TableTree::get_system(std::string_view name,
                                                                     const TypeSpec& key,
                                                                     const TypeSpec& value) {
    auto d = get(name);
    if (!d || !*d) return d;
    if (auto ok = (*d)->check_types(name, key, value); !ok)
        return std::unexpected(Error::corrupted(ok.error().text));
    return d;
}

Status TableTree::put(std::string_view name, const InternalTableDefinition& definition,
                      std::vector<PageNumber>& freed) {
    auto r = tree_.insert(root_, text_bytes(name), definition.encode(), freed);
    if (!r) return std::unexpected(r.error());
    return {};
}

Status TableTree::drop(std::string_view name, std::vector<PageNumber>& freed) {
    auto d = get(name);
    if (!d) return std::unexpected(d.error());
    if (!*d) return {};
    // The table's pages are released before its name is removed, so a failed release returns with
    // the definition still in the tree; both steps add to the same freed list.
    if (auto s = Btree(store_, table_kind(**d)).release_all((*d)->root, freed); !s) return s;
    auto r = tree_.remove(root_, text_bytes(name), freed);
    if (!r) return std::unexpected(r.error());
    return {};
}

Status TableTree::for_each(
    const std::function<bool(std::string_view, const InternalTableDefinition&)>& visit) {
    Status bad;
    auto walked = tree_.for_each(root_, [&](ByteView key, ByteView value) {
        auto d = InternalTableDefinition::decode(value, store_.layout());
        if (!d) {
            bad = std::unexpected(d.error());
            return false;
        }
        return visit(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()), *d);
    });
    if (!walked) return walked;
    return bad;
}

Result<std::uint64_t> TableTree::visit_all_pages(const std::function<Status(PageNumber)>& visit) {
    if (auto s = tree_.visit_pages(root_, visit); !s) return std::unexpected(s.error());
    std::vector<InternalTableDefinition> tables;
    // Definitions are copied out of the name walk first, so each table's walk runs after it rather
    // than inside its callback.
    auto listed = for_each([&](std::string_view, const InternalTableDefinition& d) {
        tables.push_back(d);
        return true;
    });
    if (!listed) return std::unexpected(listed.error());
    for (const InternalTableDefinition& d : tables) {
        auto pairs = Btree(store_, table_kind(d)).visit_pages(d.root, visit);
        if (!pairs) return std::unexpected(pairs.error());
        // The stored count is what the table's readers and its prune go by.
        if (!d.multimap() && *pairs != d.length)
            return std::unexpected(Error::corrupted("a table's count is not its tree's"));
        // For a normal table this does nothing; for a multimap it adds the pages of each value
        // subtree.
        auto values =
            for_each_value_tree(store_, d, [&](Btree& tree, const BtreeHeader& root) -> Status {
                if (auto n = tree.visit_pages(root, visit); !n) return std::unexpected(n.error());
                return {};
            });
        if (!values) return std::unexpected(values.error());
    }
    return tables.size();
}

Result<bool> TableTree::verify_checksums() {
    auto own = tree_.verify_checksums(root_);
    if (!own || !*own) return own;
    std::vector<InternalTableDefinition> tables;
    auto listed = for_each([&](std::string_view, const InternalTableDefinition& d) {
        tables.push_back(d);
        return true;
    });
    if (!listed) return std::unexpected(listed.error());
    for (const InternalTableDefinition& d : tables) {
        auto ok = Btree(store_, table_kind(d)).verify_checksums(d.root);
        if (!ok || !*ok) return ok;
        // Each subtree of the table is checked even after one fails; only the combined result is
        // returned.
        bool values_ok = true;
        auto values =
            for_each_value_tree(store_, d, [&](Btree& tree, const BtreeHeader& root) -> Status {
                auto v = tree.verify_checksums(root);
                if (!v) return std::unexpected(v.error());
                values_ok = values_ok && *v;
                return {};
            });
        if (!values) return std::unexpected(values.error());
        // The first table whose trees fail stops the pass with false; later tables are not
        // checked.
        if (!values_ok) return false;
    }
    return true;
}

}  // namespace redb::detail
