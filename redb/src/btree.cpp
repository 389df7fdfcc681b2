/*
 * Stores sorted key/value pairs in a copy-on-write B-tree over a PageStore, whose header names the
 * root page, its checksum and the pair count. Lookups go through descend, which follows one child
 * per branch down to a leaf. Whole-tree passes go through walk_page, which reaches every page
 * once, in key order, under a Walk's callbacks. Edits load the pages on the path to the key and
 * rewrite them bottom-up as Levels of child references and largest keys; finish_root then stacks
 * branches until one root remains. Pages that lose their place go into the caller's `freed` list,
 * and every page read is checked against the key range its ancestors allow.
 */
#include "btree.h"

#include <algorithm>
#include <unordered_set>

#include "format.h"

namespace redb::detail {

namespace {

Error too_deep() {
    return Error::corrupted("B-tree exceeds the maximum depth");
}

// Copies keys and values out of the page, so the edit can go on after the page reference is
// dropped.
std::vector<Entry> entries_of(const LeafView& leaf) {
    std::vector<Entry> out(leaf.size());
    for (std::size_t i = 0; i < leaf.size(); ++i) {
        out[i].key.assign(leaf.key(i).begin(), leaf.key(i).end());
        out[i].value.assign(leaf.value(i).begin(), leaf.value(i).end());
    }
    return out;
}

// Copies one pair out so that it outlives the page it came from.
Entry entry_at(const LeafView& leaf, std::size_t i) {
    return {Bytes(leaf.key(i).begin(), leaf.key(i).end()),
            Bytes(leaf.value(i).begin(), leaf.value(i).end())};
}

// A branch's children with the largest key under each; the last one is bounded by `max`, the
// bound the parent gives the branch itself.
struct BranchCopy {
    // Child references in key order, kept parallel to maxes.
    std::vector<ChildRef> children;
    // maxes[i] is the largest key child i may hold. It is nullopt for a last child whose parent
    // gives it no upper bound, as along the rightmost path from the root.
    std::vector<std::optional<Bytes>> maxes;
};

// Replaces the children [first, last) of `node` by `refs` with their `maxes`: how a branch takes
// in what became of its children.
void splice(BranchCopy& node, std::size_t first, std::size_t last,
            const std::vector<ChildRef>& refs, const std::vector<std::optional<Bytes>>& maxes) {
    // Children and maxes are edited alike, so the two vectors stay the same length and aligned.
    node.children.erase(node.children.begin() + first, node.children.begin() + last);
    node.children.insert(node.children.begin() + first, refs.begin(), refs.end());
    node.maxes.erase(node.maxes.begin() + first, node.maxes.begin() + last);
    node.maxes.insert(node.maxes.begin() + first, maxes.begin(), maxes.end());
}

// Children that have a key of their own take it as their max, and any child past the keys takes
// `max`. For example, keys b and d with three children and max f give maxes b, d, f.
BranchCopy copy_branch(const BranchView& b, const std::optional<Bytes>& max) {
    BranchCopy out;
    for (std::size_t i = 0; i < b.num_children(); ++i) {
        out.children.push_back({b.child(i), b.child_checksum(i)});
        out.maxes.push_back(
            i < b.num_keys() ? std::optional<Bytes>(Bytes(b.key(i).begin(), b.key(i).end())) : max);
    }
    return out;
}

// The first child whose largest key is not below the key.
std::size_t child_for(KeyOrder order, const BranchView& branch, ByteView key) {
    // A lower bound over the separator keys. With keys b and d, a key a or b goes to child 0, c or
    // d to child 1, and anything above d to child 2, which is index num_keys.
    std::size_t lo = 0, hi = branch.num_keys();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (compare_keys(order, branch.key(mid), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Whether the keys of a page rise strictly and stay within the range its ancestors give it:
// every search and edit relies on that order, and a damaged file may break it.
template <typename KeyAt>
Status check_keys(KeyOrder order, std::size_t n, const KeyAt& key, const KeyRange& range) {
    // The low bound is exclusive and the high bound inclusive: a page under range (b, d] may start
    // at c but not at b, and may end at d but not past it. Each key must also exceed the one
    // before it, so duplicates are rejected.
    for (std::size_t i = 0; i < n; ++i) {
        const bool rises = i == 0 ? !range.low || compare_keys(order, *range.low, key(0)) < 0
                                  : compare_keys(order, key(i - 1), key(i)) < 0;
        if (!rises) return std::unexpected(Error::corrupted("B-tree keys out of order"));
    }
    if (n > 0 && range.high && compare_keys(order, key(n - 1), *range.high) > 0)
        return std::unexpected(Error::corrupted("B-tree key beyond its parent's bound"));
    return {};
}

Status check_leaf(KeyOrder order, const LeafView& leaf, const KeyRange& range) {
    return check_keys(
        order, leaf.size(), [&](std::size_t i) { return leaf.key(i); }, range);
}

Status check_branch(KeyOrder order, const BranchView& branch, const KeyRange& range) {
    return check_keys(
        order, branch.num_keys(), [&](std::size_t i) { return branch.key(i); }, range);
}

// The range of child i of a branch whose own range is `range`.
KeyRange child_range(const BranchView& branch, std::size_t i, const KeyRange& range) {
    // Child i lies above separator i-1 and at most at separator i. The first child inherits the
    // branch's low bound and the last its high bound. The views point into the branch page, which
    // must stay loaded while the range is used.
    return {i == 0 ? range.low : std::optional<ByteView>(branch.key(i - 1)),
            i < branch.num_keys() ? std::optional<ByteView>(branch.key(i)) : range.high};
}

// The view points into the optional's bytes, so the optional must outlive it.
std::optional<ByteView> view_of(const std::optional<Bytes>& key) {
    if (!key) return std::nullopt;
    return ByteView(*key);
}

// The range of child i of a branch copied for an edit, whose own range is `range`.
KeyRange edit_range(const BranchCopy& branch, std::size_t i, const KeyRange& range) {
    // Gives the same bounds as child_range, but read from the copied maxes, so they need no page
    // held. For the last child, maxes[i] already holds the parent's bound.
    return {i == 0 ? range.low : view_of(branch.maxes[i - 1]), view_of(branch.maxes[i])};
}

// A page about to be edited: a leaf's pairs, or a branch's children and the one that leads to
// the key.
struct EditNode {
    // True when the page is a leaf; only then is entries filled, and otherwise branch and child
    // are.
    bool leaf = false;
    std::vector<Entry> entries;
    BranchCopy branch;
    // Index into branch.children of the child whose range covers the key.
    std::size_t child = 0;
};

// Reads and checks one page on the path to `key` and copies what the edit needs, so nothing
// returned points into the page. depth counts pages from the root and bounds a path that loops.
Result<EditNode> load_for_edit(PageStore& store, const TreeKind& kind, PageNumber page,
                               const KeyRange& range, ByteView key, std::size_t depth) {
    if (depth >= format::kMaxBtreeDepth) return std::unexpected(too_deep());
    auto data = store.read(page);
    if (!data) return std::unexpected(data.error());
    // Holds the page for as long as the views parsed from it are in use.
    const PageRef keep = *data;
    const ByteView mem(*keep);
    EditNode node;
    if (!mem.empty() && mem[0] == format::kLeafPage) {
        auto leaf = LeafView::parse(mem, kind.widths);
        if (!leaf) return std::unexpected(leaf.error());
        if (auto s = check_leaf(kind.order, *leaf, range); !s) return std::unexpected(s.error());
        node.leaf = true;
        node.entries = entries_of(*leaf);
        return node;
    }
    auto branch = BranchView::parse(mem, kind.widths.key);
    if (!branch) return std::unexpected(branch.error());
    if (auto s = check_branch(kind.order, *branch, range); !s) return std::unexpected(s.error());
    // The bound is copied so that the last child's max owns its bytes.
    std::optional<Bytes> max;
    if (range.high) max = Bytes(range.high->begin(), range.high->end());
    node.branch = copy_branch(*branch, max);
    node.child = child_for(kind.order, *branch, key);
    return node;
}

// Returns the smallest order whose block of kPageSize << order bytes holds the content. Content up
// to one page, including empty content, gets order 0, and one byte more gets order 1.
std::uint8_t order_for(std::size_t bytes) {
    std::uint8_t order = 0;
    while ((std::size_t{format::kPageSize} << order) < bytes) ++order;
    return order;
}

}  // namespace

// Follows the child that `child` chooses, from the root down to a leaf, and returns what `pick`
// takes from that leaf. Each page's keys are checked against the range inherited so far. An absent
// root is an empty tree and gives no entry.
Result<std::optional<Entry>> Btree::descend(
    const std::optional<BtreeHeader>& root,
    const std::function<std::size_t(const BranchView&)>& child,
    const std::function<std::optional<Entry>(const LeafView&)>& pick) {
    if (!root) return std::optional<Entry>{};
    PageNumber number = root->root;
    // The pages passed on the way down hold the bytes the range points into.
    std::vector<PageRef> path;
    KeyRange range;
    // The depth bound also ends a descent through pages that point back up the tree.
    for (std::size_t depth = 0; depth < format::kMaxBtreeDepth; ++depth) {
        auto page = store_.read(number);
        if (!page) return std::unexpected(page.error());
        path.push_back(*page);
        const ByteView mem(*path.back());
        if (mem[0] == format::kLeafPage) {
            auto leaf = LeafView::parse(mem, kind_.widths);
            if (!leaf) return std::unexpected(leaf.error());
            if (auto s = check_leaf(kind_.order, *leaf, range); !s)
                return std::unexpected(s.error());
            return pick(*leaf);
        }
        auto branch = BranchView::parse(mem, kind_.widths.key);
        if (!branch) return std::unexpected(branch.error());
        if (auto s = check_branch(kind_.order, *branch, range); !s)
            return std::unexpected(s.error());
        const std::size_t i = child(*branch);
        // The range is narrowed before moving to the child, so the leaf is checked against every
        // bound its ancestors set.
        range = child_range(*branch, i, range);
        number = branch->child(i);
    }
    return std::unexpected(too_deep());
}

// Inside the leaf, a binary search over the sorted keys looks for an exact match. The Entry it
// returns carries only the value, with its key left empty.
Result<std::optional<Bytes>> Btree::get(const std::optional<BtreeHeader>& root, ByteView key) {
    auto found = descend(
        root, [&](const BranchView& b) { return child_for(kind_.order, b, key); },
        [&](const LeafView& leaf) -> std::optional<Entry> {
            std::size_t lo = 0, hi = leaf.size();
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                const int c = compare_keys(kind_.order, key, leaf.key(mid));
                if (c == 0) return Entry{{}, Bytes(leaf.value(mid).begin(), leaf.value(mid).end())};
                if (c < 0)
                    hi = mid;
                else
                    lo = mid + 1;
            }
            return std::nullopt;
        });
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::optional<Bytes>{};
    return std::optional<Bytes>(std::move((*found)->value));
}

// Taking the leftmost child at each level reaches the smallest key; an empty leaf gives no entry.
Result<std::optional<Entry>> Btree::first(const std::optional<BtreeHeader>& root) {
    return descend(
        root, [](const BranchView&) { return std::size_t{0}; },
        [](const LeafView& leaf) -> std::optional<Entry> {
            if (leaf.size() == 0) return std::nullopt;
            return entry_at(leaf, 0);
        });
}

// Taking the rightmost child at each level reaches the largest key.
Result<std::optional<Entry>> Btree::last(const std::optional<BtreeHeader>& root) {
    return descend(
        root, [](const BranchView& b) { return b.num_children() - 1; },
        [](const LeafView& leaf) -> std::optional<Entry> {
            if (leaf.size() == 0) return std::nullopt;
            return entry_at(leaf, leaf.size() - 1);
        });
}

// What one walk does at each page: look at it (after reading it), check its checksum, and see
// the pairs of each leaf in key order. A page reached twice is corruption: no page of a tree
// has two parents.
struct Btree::Walk {
    // When set, each page's checksum is compared with the one its parent or the header records.
    bool verify = false;
    // Set on the first mismatch, which stops the walk without an error.
    bool mismatch = false;
    // Called for each page after its checksum check and before the page is parsed.
    std::function<Status(PageNumber)> on_page;
    // Gets each leaf in key order; returning false stops the walk.
    std::function<bool(const LeafView&)> on_leaf;
    // Encoded numbers of the pages reached so far.
    std::unordered_set<std::uint64_t> seen;
};

// Returns false once the walk should stop; each parent passes that up at once, so no further page
// is visited, and errors stop the walk the same way. A page's checksum is checked before on_page
// sees it, and its keys are checked afterwards against the range from its parent.
Result<bool> Btree::walk_page(PageNumber number, const Checksum& expected, const KeyRange& range,
                              std::size_t depth, Walk& w) {
    if (depth >= format::kMaxBtreeDepth) return std::unexpected(too_deep());
    // The page is recorded before it is read, so a child pointing back to an ancestor is caught
    // here rather than by the depth limit.
    if (!w.seen.insert(number.encode()).second)
        return std::unexpected(Error::corrupted("B-tree page referenced twice"));
    auto page = store_.read(number, false);
    if (!page) return std::unexpected(page.error());
    const PageRef keep = *page;  // the visitor may give the page up
    const ByteView mem(*keep);
    if (w.verify) {
        auto actual = page_checksum(mem, kind_.widths);
        if (!actual || *actual != expected) {
            w.mismatch = true;
            return false;
        }
    }
    if (w.on_page) {
        if (auto s = w.on_page(number); !s) return std::unexpected(s.error());
    }
    if (mem.empty()) return std::unexpected(Error::corrupted("B-tree page: empty page"));
    if (mem[0] == format::kLeafPage) {
        auto leaf = LeafView::parse(mem, kind_.widths);
        if (!leaf) return std::unexpected(leaf.error());
        if (auto s = check_leaf(kind_.order, *leaf, range); !s) return std::unexpected(s.error());
        return w.on_leaf ? w.on_leaf(*leaf) : true;
    }
    auto branch = BranchView::parse(mem, kind_.widths.key);
    if (!branch) return std::unexpected(branch.error());
    if (auto s = check_branch(kind_.order, *branch, range); !s) return std::unexpected(s.error());
    // Children are visited left to right, so leaves arrive in key order.
    for (std::size_t i = 0; i < branch->num_children(); ++i) {
        auto more = walk_page(branch->child(i), branch->child_checksum(i),
                              child_range(*branch, i, range), depth + 1, w);
        if (!more || !*more) return more;
    }
    return true;
}

// An absent root has no pages. Only errors are reported, not whether the walk stopped early.
Status Btree::walk(const std::optional<BtreeHeader>& root, Walk& w) {
    if (!root) return {};
    if (auto r = walk_page(root->root, root->checksum, KeyRange{}, 0, w); !r)
        return std::unexpected(r.error());
    return {};
}

// visit gets each pair in key order and returns false to stop. The views point into the leaf's
// page, which the walk holds during the call.
Status Btree::for_each(const std::optional<BtreeHeader>& root,
                       const std::function<bool(ByteView, ByteView)>& visit) {
    Walk w;
    w.on_leaf = [&](const LeafView& leaf) {
        for (std::size_t i = 0; i < leaf.size(); ++i)
            if (!visit(leaf.key(i), leaf.value(i))) return false;
        return true;
    };
    return walk(root, w);
}

// Copies out every pair in key order.
Result<std::vector<Entry>> Btree::all(const std::optional<BtreeHeader>& root) {
    std::vector<Entry> out;
    Walk w;
    w.on_leaf = [&](const LeafView& leaf) {
        for (std::size_t i = 0; i < leaf.size(); ++i) out.push_back(entry_at(leaf, i));
        return true;
    };
    if (auto s = walk(root, w); !s) return std::unexpected(s.error());
    return out;
}

// Counts pairs by walking every leaf rather than reading the header's length.
Result<std::uint64_t> Btree::count(const std::optional<BtreeHeader>& root) {
    return visit_pages(root, {});
}

// Returns false when a checksum differs, stopping at the first one; structural damage is reported
// as an error instead.
Result<bool> Btree::verify_checksums(const std::optional<BtreeHeader>& root) {
    Walk w;
    w.verify = true;
    if (auto s = walk(root, w); !s) return std::unexpected(s.error());
    return !w.mismatch;
}

// Calls visit on each page, root first and then depth-first from left to right, and returns the
// number of pairs. An error from visit ends the walk with that error.
Result<std::uint64_t> Btree::visit_pages(const std::optional<BtreeHeader>& root,
                                         const std::function<Status(PageNumber)>& visit) {
    std::uint64_t n = 0;
    Walk w;
    w.on_page = visit;
    w.on_leaf = [&](const LeafView& leaf) {
        n += leaf.size();
        return true;
    };
    if (auto s = walk(root, w); !s) return std::unexpected(s.error());
    return n;
}

// Each page is passed to store_.release as it is reached. The walk holds its own reference to the
// page, so it can still parse the page and reach its children afterwards.
Status Btree::release_all(const std::optional<BtreeHeader>& root, std::vector<PageNumber>& freed) {
    Walk w;
    w.on_page = [&](PageNumber page) -> Status {
        store_.release(page, freed);
        return {};
    };
    return walk(root, w);
}

// A page already dirty in the store can be overwritten, so `reuse` is taken when its order fits
// the new content. It is reset once taken, so at most one node lands on it; otherwise a fresh page
// of the needed order is allocated.
Result<ChildRef> Btree::write_node(Bytes content, std::optional<PageNumber>& reuse) {
    const std::uint8_t order = order_for(content.size());
    PageNumber page;
    if (reuse && reuse->order == order && store_.is_dirty(*reuse)) {
        page = *reuse;
        reuse.reset();
    } else {
        auto p = store_.allocate(order);
        if (!p) return std::unexpected(p.error());
        page = *p;
    }
    // Computed before the content is moved into the store, so the checksum covers exactly the
    // bytes stored.
    const Checksum sum = checksum_of(content);
    store_.put(page, std::move(content));
    return ChildRef{page, sum};
}

// Packs greedily from the left, and each page's max is its last key. A single pair too large for
// one page still gets a page of its own, at a higher order chosen by write_node. If no page took
// `reuse`, that page is released.
Result<Btree::Level> Btree::write_leaves(const std::vector<Entry>& entries,
                                         std::optional<PageNumber> reuse,
                                         std::vector<PageNumber>& freed) {
    // Consecutive pairs packed into pages of one base page each where they fit.
    Level out;
    std::size_t begin = 0;
    while (begin < entries.size()) {
        std::size_t end = begin + 1;
        std::size_t kv = entries[begin].key.size() + entries[begin].value.size();
        while (end < entries.size()) {
            const std::size_t more = entries[end].key.size() + entries[end].value.size();
            // The check counts one more pair and its bytes, so a page stops just before it would
            // overflow.
            if (leaf_bytes(end - begin + 1, kv + more, kind_.widths) > format::kPageSize) break;
            kv += more;
            ++end;
        }
        auto ref = write_node(
            encode_leaf(std::span(entries).subspan(begin, end - begin), kind_.widths), reuse);
        if (!ref) return std::unexpected(ref.error());
        out.refs.push_back(*ref);
        out.maxes.push_back(entries[end - 1].key);
        begin = end;
    }
    if (reuse) store_.release(*reuse, freed);
    return out;
}

// Each group starts with two children and grows while branch_bytes still fits a page. For example,
// five children of which four fit a page give groups of four and one, and the one is folded in,
// leaving a single group of five. A group's keys are the maxes of all its children but the last,
// and the last child's max, possibly nullopt, becomes the group's max for the parent.
Result<Btree::Level> Btree::write_branches(const std::vector<ChildRef>& refs,
                                           const std::vector<std::optional<Bytes>>& maxes,
                                           std::optional<PageNumber> reuse,
                                           std::vector<PageNumber>& freed) {
    // Groups of consecutive children, each filling a page; a last group of one joins the one
    // before, since a branch needs two children.
    if (refs.size() < 2) return std::unexpected(Error::corrupted("a branch needs two children"));
    // A missing max counts as zero bytes.
    auto key_size = [&](std::size_t i) { return maxes[i] ? maxes[i]->size() : 0; };
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    std::size_t begin = 0;
    while (begin < refs.size()) {
        std::size_t end = std::min(begin + 2, refs.size());
        std::size_t key_bytes = key_size(begin);
        while (end < refs.size() && branch_bytes(end - begin, key_bytes + key_size(end - 1),
                                                 kind_.widths.key) <= format::kPageSize) {
            key_bytes += key_size(end - 1);
            ++end;
        }
        groups.emplace_back(begin, end);
        begin = end;
    }
    if (groups.size() > 1 && groups.back().second - groups.back().first < 2) {
        groups[groups.size() - 2].second = groups.back().second;
        groups.pop_back();
    }
    Level out;
    for (auto [b, e] : groups) {
        std::vector<Bytes> keys;
        for (std::size_t i = b; i + 1 < e; ++i) {
            // Only a group's last child may lack a max; one inside a group would leave the branch
            // without a separator.
            if (!maxes[i]) return std::unexpected(Error::corrupted("a branch key is missing"));
            keys.push_back(*maxes[i]);
        }
        auto ref = write_node(
            encode_branch(std::span(refs).subspan(b, e - b), keys, kind_.widths.key), reuse);
        if (!ref) return std::unexpected(ref.error());
        out.refs.push_back(*ref);
        out.maxes.push_back(maxes[e - 1]);
    }
    // An unused `reuse` page is released, as in write_leaves.
    if (reuse) store_.release(*reuse, freed);
    return out;
}

// Rewrites `page` with the pair put in, returning the pages that replace it together with their
// maxes for the parent to splice in. In a leaf, an equal key has its value replaced and `replaced`
// set; otherwise the pair is inserted in order. In a branch, the covering child is rewritten
// first, and its pages take its place before the branch itself is rewritten, reusing `page` where
// write_node can.
Result<Btree::Level> Btree::insert_at(PageNumber page, const KeyRange& range, ByteView key,
                                      ByteView value, bool& replaced, std::size_t depth,
                                      std::vector<PageNumber>& freed) {
    auto node = load_for_edit(store_, kind_, page, range, key, depth);
    if (!node) return std::unexpected(node.error());
    if (node->leaf) {
        std::vector<Entry>& entries = node->entries;
        // Leaf entries are sorted, so lower_bound gives both the match and the insertion point.
        auto it = std::lower_bound(
            entries.begin(), entries.end(), key,
            [&](const Entry& e, ByteView k) { return compare_keys(kind_.order, e.key, k) < 0; });
        if (it != entries.end() && compare_keys(kind_.order, it->key, key) == 0) {
            it->value.assign(value.begin(), value.end());
            replaced = true;
        } else {
            entries.insert(it,
                           Entry{Bytes(key.begin(), key.end()), Bytes(value.begin(), value.end())});
        }
        return write_leaves(entries, page, freed);
    }
    const std::size_t idx = node->child;
    const BranchCopy& b = node->branch;
    auto sub = insert_at(b.children[idx].page, edit_range(b, idx, range), key, value, replaced,
                         depth + 1, freed);
    if (!sub) return std::unexpected(sub.error());
    // The new child list is the children before idx, then the rewritten child's pages, then the
    // children after idx.
    std::vector<ChildRef> refs(b.children.begin(), b.children.begin() + idx);
    std::vector<std::optional<Bytes>> maxes(b.maxes.begin(), b.maxes.begin() + idx);
    refs.insert(refs.end(), sub->refs.begin(), sub->refs.end());
    maxes.insert(maxes.end(), sub->maxes.begin(), sub->maxes.end());
    // When the rewritten child reports no bound, its old separator is restored. That way a child
    // that is not last keeps the key the branch needs between it and its right neighbour.
    if (idx + 1 < b.children.size() && !maxes.back()) maxes.back() = b.maxes[idx];
    refs.insert(refs.end(), b.children.begin() + idx + 1, b.children.end());
    maxes.insert(maxes.end(), b.maxes.begin() + idx + 1, b.maxes.end());
    return write_branches(refs, maxes, page, freed);
}

// Stacks new branch levels on the top Level until one reference remains, which becomes the root.
// For example, three top pages always end up under one branch, since a leftover group of one joins
// the group before it. An empty Level means the tree is now empty.
Result<std::optional<BtreeHeader>> Btree::finish_root(Level level, std::uint64_t length,
                                                      std::vector<PageNumber>& freed) {
    if (level.refs.empty()) return std::optional<BtreeHeader>();
    while (level.refs.size() > 1) {
        auto up = write_branches(level.refs, level.maxes, std::nullopt, freed);
        if (!up) return std::unexpected(up.error());
        level = std::move(*up);
    }
    return std::optional<BtreeHeader>(
        BtreeHeader{level.refs[0].page, level.refs[0].checksum, length});
}

// An empty tree starts as a single leaf. The length grows by one only when the key was new, and
// the return value tells whether an old value was replaced.
Result<bool> Btree::insert(std::optional<BtreeHeader>& root, ByteView key, ByteView value,
                           std::vector<PageNumber>& freed) {
    bool replaced = false;
    Result<Level> level =
        root ? insert_at(root->root, KeyRange{}, key, value, replaced, 0, freed)
             : write_leaves(
                   {Entry{Bytes(key.begin(), key.end()), Bytes(value.begin(), value.end())}},
                   std::nullopt, freed);
    if (!level) return std::unexpected(level.error());
    const std::uint64_t length = (root ? root->length : 0) + (replaced ? 0 : 1);
    auto r = finish_root(std::move(*level), length, freed);
    if (!r) return std::unexpected(r.error());
    root = *r;
    return replaced;
}

// Returns nullopt when the key is absent, with no page rewritten. Returns an empty Level when the
// page lost its last pair or child and was released, and a Level with lone set when a branch is
// left with one child. Otherwise it returns the pages that replace `page`.
Result<std::optional<Btree::Level>> Btree::remove_at(PageNumber page, const KeyRange& range,
                                                     ByteView key, std::size_t depth,
                                                     std::vector<PageNumber>& freed) {
    auto loaded = load_for_edit(store_, kind_, page, range, key, depth);
    if (!loaded) return std::unexpected(loaded.error());
    if (loaded->leaf) {
        std::vector<Entry>& entries = loaded->entries;
        auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return compare_keys(kind_.order, e.key, key) == 0;
        });
        if (it == entries.end()) return std::optional<Level>();
        entries.erase(it);
        if (entries.empty()) {
            store_.release(page, freed);
            return std::optional<Level>(Level{});
        }
        auto l = write_leaves(entries, page, freed);
        if (!l) return std::unexpected(l.error());
        return std::optional<Level>(std::move(*l));
    }
    const std::size_t idx = loaded->child;
    const BranchCopy& node = loaded->branch;
    auto sub =
        remove_at(node.children[idx].page, edit_range(node, idx, range), key, depth + 1, freed);
    if (!sub) return std::unexpected(sub.error());
    // The key was not found below, so nothing is rewritten at this level either.
    if (!*sub) return std::optional<Level>();
    Level& r = **sub;
    // As in insert_at, a missing last bound is filled from this branch's own copy of the child's
    // max.
    if (!r.maxes.empty() && !r.maxes.back()) r.maxes.back() = node.maxes[idx];

    BranchCopy result = node;
    if (r.lone) {
        // The child shrank to one grandchild: merge it into a neighbour, so that all leaves
        // stay at one depth.
        const std::size_t sib = idx + 1 < node.children.size() ? idx + 1 : idx - 1;
        auto sdata = store_.read(node.children[sib].page);
        if (!sdata) return std::unexpected(sdata.error());
        const PageRef skeep = *sdata;
        auto sbranch = BranchView::parse(*skeep, kind_.widths.key);
        if (!sbranch) return std::unexpected(sbranch.error());
        if (auto s = check_branch(kind_.order, *sbranch, edit_range(node, sib, range)); !s)
            return std::unexpected(s.error());
        BranchCopy merged = copy_branch(*sbranch, node.maxes[sib]);
        // The lone child's pages go in front of a right sibling's children or after a left
        // sibling's, keeping key order; for idx 0 and sib 1 they go at the sibling's index 0.
        const std::size_t at = sib > idx ? 0 : merged.children.size();
        splice(merged, at, at, r.refs, r.maxes);
        // The merged children may fill more than one page, and the sibling's page is offered for
        // reuse.
        auto m = write_branches(merged.children, merged.maxes, node.children[sib].page, freed);
        if (!m) return std::unexpected(m.error());
        // Both the shrunken child and its sibling are replaced by the merged pages; for idx 2 and
        // sib 1, that is children 1 through 2.
        splice(result, std::min(idx, sib), std::max(idx, sib) + 1, m->refs, m->maxes);
    } else {
        splice(result, idx, idx + 1, r.refs, r.maxes);
    }
    std::vector<ChildRef>& refs = result.children;
    std::vector<std::optional<Bytes>>& maxes = result.maxes;
    // With every child gone, this branch is released and reports that nothing is left.
    if (refs.empty()) {
        store_.release(page, freed);
        return std::optional<Level>(Level{});
    }
    // A single remaining child cannot form a branch, so this page is released and the child goes
    // up as lone, for the parent to merge.
    if (refs.size() == 1) {
        store_.release(page, freed);
        return std::optional<Level>(Level{std::move(refs), std::move(maxes), true});
    }
    auto l = write_branches(refs, maxes, page, freed);
    if (!l) return std::unexpected(l.error());
    return std::optional<Level>(std::move(*l));
}

// Returns false and leaves the tree unchanged when the key is absent. The length drops by one and
// never goes below zero.
Result<bool> Btree::remove(std::optional<BtreeHeader>& root, ByteView key,
                           std::vector<PageNumber>& freed) {
    if (!root) return false;
    auto r = remove_at(root->root, KeyRange{}, key, 0, freed);
    if (!r) return std::unexpected(r.error());
    if (!*r) return false;
    Level level = std::move(**r);
    // At the root there is no parent to merge into. finish_root keeps a single reference as it is,
    // so a lone child becomes the new root and the tree loses one level.
    level.lone = false;
    auto nr = finish_root(std::move(level), root->length > 0 ? root->length - 1 : 0, freed);
    if (!nr) return std::unexpected(nr.error());
    root = *nr;
    return true;
}

}  // namespace redb::detail
