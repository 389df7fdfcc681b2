/*
 * Serves database pages from three layers in turn: the running write transaction's pages in
 * `dirty_`, a read cache, and the storage backend, and checks each page's offset against the
 * layout before any byte is read. `allocate`, `put` and `release` record what the transaction owns
 * in `uncommitted_`, `dirty_` and `released_`. Either `write_dirty_pages` or `discard_dirty_pages`
 * ends the transaction and clears that state. When no free page is left, `grow` lengthens the file
 * and syncs it before the allocators and header take the larger layout; `shrink_layout` shrinks
 * the layout at once and leaves the file to `truncate_to_layout`.
 */
#include "page_store.h"

#include <algorithm>

namespace redb::detail {

namespace {
// Pages kept after reading; a transaction rarely touches more.
constexpr std::size_t kCachedPages = 4096;
}  // namespace

Result<PageRef> PageStore::read(PageNumber page, bool keep) {
    const std::uint64_t key = page.encode();
    // Dirty pages are looked up first, so the transaction sees its own writes rather than a cached
    // committed copy of the same page.
    if (auto it = dirty_.find(key); it != dirty_.end()) return it->second;
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto offset = layout().page_offset(page);
    if (!offset) return std::unexpected(offset.error());
    // The allocator check covers only pages about to be read from the file. Dirty and cached pages
    // have already returned above, which is why `require_allocated_reads` empties the cache.
    if (allocated_reads_ && !allocators_.is_allocated(page))
        return std::unexpected(Error::corrupted("a page in use is free in the allocator state"));
    // The buffer is sized by the page's own byte count, so a higher-order page that spans several
    // pages is read in one backend call.
    auto data = std::make_shared<Bytes>(layout().page_bytes(page));
    if (auto r = backend_->read(*offset, *data); !r) return std::unexpected(r.error());
    if (!keep) return data;
    // Eviction is all or nothing: at 4096 entries the whole cache is emptied. PageRefs already
    // handed out stay valid because they share ownership of the bytes.
    if (cache_.size() >= kCachedPages) cache_.clear();
    cache_.emplace(key, data);
    return data;
}

Result<PageNumber> PageStore::allocate(std::uint8_t order) {
    auto page = allocators_.allocate(order, allocate_lowest);
    if (!page) {
        if (auto s = grow(order); !s) return std::unexpected(s.error());
        // One retry after growing; if the grown file still has no page of this order, the failure
        // is reported as the file having no room.
        page = allocators_.allocate(order, allocate_lowest);
        if (!page)
            return std::unexpected(Error{ErrorKind::Io, "the database file has no room left", 0});
    }
    // Recording the page as this transaction's lets `release` free it at once and lets `is_dirty`
    // allow rewriting it in place.
    uncommitted_.insert(page->encode());
    // The page may have been read into the cache under an earlier use; dropping that entry keeps
    // `read` from returning the old bytes for the new page.
    cache_.erase(page->encode());
    return *page;
}

void PageStore::put(PageNumber page, Bytes content) {
    // `resize` pads short content with zeros and cuts long content, so each dirty page is exactly
    // its page size. `write_dirty_pages` relies on this when it joins neighbouring pages into one
    // buffer.
    content.resize(layout().page_bytes(page), 0);
    dirty_[page.encode()] = std::make_shared<const Bytes>(std::move(content));
}

void PageStore::release(PageNumber page, std::vector<PageNumber>& pending) {
    const std::uint64_t key = page.encode();
    // A page allocated by this transaction was never part of a commit, so it can go straight back
    // to the allocator and its content can be dropped.
    if (uncommitted_.erase(key) != 0) {
        dirty_.erase(key);
        allocators_.free(page);
        return;
    }
    // A repeated release is only flagged here; `check_releases` turns the flag into an error. The
    // page is still appended to `pending`.
    if (!released_.insert(key).second) released_twice_ = true;
    pending.push_back(page);
}

Status PageStore::check_releases() const {
    if (released_twice_) return std::unexpected(Error::corrupted("a page belongs to two trees"));
    return {};
}

void PageStore::free_committed(PageNumber page) {
    // The cache entry is dropped so that a later allocation reusing this page cannot return its
    // old content.
    cache_.erase(page.encode());
    allocators_.free(page);
}

Status PageStore::write_dirty_pages() {
    // Neighbouring pages joined into one write.
    std::vector<std::pair<std::uint64_t, const Bytes*>> order;
    for (const auto& [key, content] : dirty_) {
        // `dirty_` is keyed by encoded page number, so each key is mapped to its file offset
        // before sorting.
        auto offset = layout().page_offset(PageNumber::decode(key));
        if (!offset) return std::unexpected(offset.error());
        order.emplace_back(*offset, content.get());
    }
    // Pairs compare by offset first, so after sorting the pages are in file order.
    std::sort(order.begin(), order.end());
    Bytes run;
    std::uint64_t run_start = 0;
    auto flush = [&]() -> Status {
        if (run.empty()) return {};
        if (auto s = backend_->write(run_start, run); !s) return s;
        run.clear();
        return {};
    };
    for (const auto& [offset, content] : order) {
        // Example with 4096-byte pages: a run starting at 4096 holding one page ends at 8192. A
        // page at offset 8192 is appended to it, giving one 8192-byte write, while a page at 16384
        // first flushes the run.
        if (!run.empty() && run_start + run.size() != offset)
            if (auto s = flush(); !s) return s;
        if (run.empty()) run_start = offset;
        run.insert(run.end(), content->begin(), content->end());
    }
    if (auto s = flush(); !s) return s;
    // If adding the written pages would push the cache past its limit, the cache is emptied first.
    // Writing does not evict single entries.
    if (cache_.size() + dirty_.size() > kCachedPages) cache_.clear();
    // Written pages move into the cache so the next reads are served from memory. The moved-from
    // entries are then cleared with `dirty_`.
    for (auto& [key, content] : dirty_) cache_[key] = std::move(content);
    dirty_.clear();
    // From here on these pages count as committed, so a later `release` of them goes to `pending`
    // instead of freeing them at once.
    uncommitted_.clear();
    released_.clear();
    released_twice_ = false;
    return {};
}

void PageStore::discard_dirty_pages() {
    // Only pages this transaction allocated return to the allocator. Committed pages it released
    // were never freed, so forgetting `released_` leaves them allocated.
    for (std::uint64_t key : uncommitted_) allocators_.free(PageNumber::decode(key));
    uncommitted_.clear();
    dirty_.clear();
    released_.clear();
    released_twice_ = false;
}

Status PageStore::write_header() {
    const auto bytes = header_.encode();
    return backend_->write(0, bytes);
}

Status PageStore::sync() {
    return backend_->sync_data();
}

bool PageStore::shrink_layout() {
    const DatabaseLayout& l = layout();
    if (allocators_.regions.empty()) return false;
    const std::uint32_t trailing = allocators_.trailing_free_pages();
    const std::uint32_t last_len = allocators_.regions.back().len();
    if (trailing == 0 || last_len == 0) return false;
    // A whole empty region goes; the last one keeps at least one page.
    const std::uint32_t reduce =
        l.num_regions() > 1 && trailing == last_len ? trailing : std::min(last_len - 1, trailing);
    // Zero when the last region has a single page that must be kept (`last_len - 1` = 0).
    if (reduce == 0) return false;
    const DatabaseLayout smaller = l.without_last_pages(reduce);
    // The allocators and header shrink now; the file length is untouched until
    // `truncate_to_layout`.
    allocators_.resize_to(smaller);
    header_.layout = smaller;
    return true;
}

Status PageStore::truncate_to_layout() {
    return backend_->set_len(layout().len());
}

// Grows the file as redb does: doubling while there is one region, then region by region.
Status PageStore::grow(std::uint8_t order) {
    const DatabaseLayout& l = layout();
    // An order-k page spans 2^k pages; for example, order 3 with 4096-byte pages needs 32768
    // bytes.
    const std::uint64_t required = (std::uint64_t{1} << order) * l.page_size;
    const std::uint64_t max_region = std::uint64_t{l.region_max_data_pages} * l.page_size;
    std::uint64_t desired;
    if (l.full_regions > 0) {
        const std::uint64_t trailing = std::uint64_t{l.trailing_region_pages} * l.page_size;
        if (l.trailing_region_pages > 0) {
            // Example with 100-page regions and a 40-page trailing region: if twice the request is
            // under 60 pages, the file grows only to fill the trailing region. Otherwise it fills
            // that region and adds a full 100-page one, since usable + 2*max - trailing equals
            // usable + (max - trailing) + max.
            desired = 2 * required < max_region - trailing
                          ? l.usable_bytes() + (max_region - trailing)
                          : l.usable_bytes() + 2 * max_region - trailing;
        } else {
            // Every region is full, so exactly one more full region is added.
            desired = l.usable_bytes() + max_region;
        }
    } else {
        // While there is one region the file at least doubles, or grows by twice the request if
        // that is larger. For example, 1 MiB usable with a 4 MiB request grows to 9 MiB.
        desired = std::max(l.usable_bytes() * 2, l.usable_bytes() + required * 2);
    }
    const DatabaseLayout next = l.with_usable_bytes(desired);
    if (next.num_regions() > format::kMaxRegions)
        return std::unexpected(Error{ErrorKind::Io, "the database file has no room left", 0});
    // On any failure from here on, the allocators and header keep the old layout.
    if (auto s = backend_->set_len(next.len()); !s) return s;
    // The larger file must be durable before a header naming its layout can be.
    if (auto s = sync(); !s) return s;
    allocators_.resize_to(next);
    header_.layout = next;
    return {};
}

}  // namespace redb::detail
