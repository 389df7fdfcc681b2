/*
 * Keeps a file's page-allocation state as one BuddyAllocator per region plus a RegionTracker that
 * holds one bit per region for each page order. A set bit means the region is taken to have no
 * free block of that order, and a clear bit means it may have one. allocate asks the tracker for a
 * candidate region and that region's allocator for a block, while free, fresh and resize_to clear
 * bits as blocks become available. The state round-trips through rows keyed by a tag byte and a
 * 32-bit number, and from_state_entries checks those rows against the file's layout before fitting
 * the state to it.
 */
#include "allocators.h"

#include <algorithm>
#include <string>

namespace redb::detail {

RegionTracker::RegionTracker(std::uint32_t regions, std::uint8_t orders) {
    for (int i = 0; i < orders; ++i)
        orders_.push_back(BtreeBitmap::padded(regions, regions, format::kMaxRegions));
}

// The layout is a 32-bit order count, then one 32-bit byte length per order, then the bitmaps back
// to back. With N orders the first bitmap starts at byte 4 + 4N, and each later one starts where
// the previous length ends.
Result<RegionTracker> RegionTracker::parse(ByteView bytes) {
    auto bad = [](const char* why) {
        return std::unexpected(Error::corrupted(std::string("region tracker: ") + why));
    };
    if (bytes.size() < 4) return bad("too short");
    // One bitmap for every order a page can have, as every writer makes it.
    if (load_u32(bytes.data()) != format::kMaxPageOrder + 1) return bad("wrong number of orders");
    const std::uint32_t orders = format::kMaxPageOrder + 1;
    std::size_t start = 4 + 4 * std::size_t(orders);
    if (bytes.size() < start) return bad("lengths beyond its end");
    RegionTracker t;
    for (std::uint32_t i = 0; i < orders; ++i) {
        const std::size_t len = load_u32(bytes.data() + 4 + 4 * i);
        // Comparing against the bytes left after start, rather than summing start + len, keeps the
        // check correct even for a stored length near the type's maximum.
        if (len > bytes.size() - start) return bad("a bitmap beyond its end");
        auto b = BtreeBitmap::parse(bytes.subspan(start, len));
        if (!b) return std::unexpected(b.error());
        t.orders_.push_back(std::move(*b));
        start += len;
    }
    // Every byte must belong to some bitmap, so trailing bytes are rejected rather than ignored.
    if (start != bytes.size()) return bad("bytes after the last bitmap");
    // orders_ is not empty here, because the order count had to equal kMaxPageOrder + 1. All
    // bitmaps must share this length, since len() reads only the first one and mark_free and
    // mark_full index every order with the same region.
    const std::uint32_t n = t.orders_[0].len();
    if (n > format::kMaxRegions) return bad("more regions than a file can have");
    for (auto& o : t.orders_)
        if (o.len() != n) return bad("orders of different lengths");
    return t;
}

// Mirrors serialize: 4 bytes for the count, 4 per order for the lengths, then each bitmap's own
// size.
std::size_t RegionTracker::serialized_size() const {
    std::size_t n = 4 + 4 * orders_.size();
    for (auto& o : orders_) n += o.serialized_size();
    return n;
}

Bytes RegionTracker::serialize() const {
    Bytes out;
    append_u32(out, std::uint32_t(orders_.size()));
    for (auto& o : orders_) append_u32(out, std::uint32_t(o.serialized_size()));
    for (auto& o : orders_) o.serialize(out);
    return out;
}

// A clear bit marks a candidate region, not a guaranteed block; allocate confirms with the
// region's buddy allocator. An order beyond the tracked ones has no candidate.
std::optional<std::uint32_t> RegionTracker::find_free(std::uint8_t order) const {
    if (order >= orders_.size()) return std::nullopt;
    return orders_[order].find_first_unset();
}

// A free block of some order can be split to serve every smaller order, so the region becomes a
// candidate for orders 0 through order.
void RegionTracker::mark_free(std::uint8_t order, std::uint32_t region) {
    for (int i = 0; i <= order && i < int(orders_.size()); ++i) orders_[i].clear(region);
}

// A region without a block of this order has none larger either, so every order from here up is
// set.
void RegionTracker::mark_full(std::uint8_t order, std::uint32_t region) {
    for (std::size_t i = order; i < orders_.size(); ++i) orders_[i].set(region);
}

void RegionTracker::resize(std::uint32_t regions) {
    // All bitmaps are resized together so that they keep one length.
    for (auto& o : orders_) o.resize(regions, true);
}

Allocators Allocators::fresh(const DatabaseLayout& layout) {
    Allocators a;
    // The tracker never has fewer than kInitialRegions entries. Entries past the layout's regions
    // have no allocator, and allocate marks them full when it reaches one.
    a.tracker = RegionTracker(std::max(format::kInitialRegions, layout.num_regions()),
                              format::kMaxPageOrder + 1);
    for (std::uint32_t i = 0; i < layout.num_regions(); ++i) {
        BuddyAllocator region(layout.region_data_pages(i), layout.region_max_data_pages);
        // Each region starts with its whole data area free, so it is a candidate for every order
        // up to its allocator's max_order.
        a.tracker.mark_free(region.max_order(), i);
        a.regions.push_back(std::move(region));
    }
    return a;
}

void Allocators::resize_to(const DatabaseLayout& layout) {
    std::uint32_t n = layout.num_regions();
    // A layout without regions leaves the state as it is.
    if (n == 0) return;
    std::uint32_t last_pages = layout.region_data_pages(n - 1);
    // Shrinking means fewer regions, or the same count with a shorter last region. For example,
    // going from 3 regions to a layout of 2 drops region 2.
    bool shrink = n < regions.size() || (n == regions.size() && last_pages < regions.back().len());
    if (n == regions.size() && !regions.empty() && last_pages == regions.back().len()) return;
    if (shrink) {
        // mark_full at order 0 sets every order, so the tracker never again offers a dropped
        // region.
        for (std::uint32_t i = n; i < regions.size(); ++i) tracker.mark_full(0, i);
        regions.resize(n);
        if (regions.back().len() > last_pages) regions.back().resize(last_pages);
        return;
    }
    std::uint32_t old = std::uint32_t(regions.size());
    // When growing, existing regions whose page count differs are resized in place, and regions
    // past the old count are created. Each becomes a candidate up to its highest free order, if it
    // has any free block.
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t pages = layout.region_data_pages(i);
        if (i < old) {
            if (pages != regions[i].len()) {
                regions[i].resize(pages);
                if (auto o = regions[i].highest_free_order()) tracker.mark_free(*o, i);
            }
        } else {
            BuddyAllocator region(pages, layout.region_max_data_pages);
            // The tracker may already be longer than the allocator list, because fresh sizes it to
            // at least kInitialRegions. It is resized only when a new region lies beyond it.
            if (i >= tracker.len()) tracker.resize(i + 1);
            if (auto o = region.highest_free_order()) tracker.mark_free(*o, i);
            regions.push_back(std::move(region));
        }
    }
}

// Fails for a page the layout cannot place or whose region has no allocator; otherwise it reports
// what the region's record_alloc reports.
bool Allocators::mark_allocated(const DatabaseLayout& layout, PageNumber page) {
    if (!layout.page_offset(page) || page.region >= regions.size()) return false;
    return regions[page.region].record_alloc(page.index, page.order);
}

std::optional<PageNumber> Allocators::allocate(std::uint8_t order, bool lowest) {
    // Each failed candidate gets its bits set from this order up, so every pass sets at least one
    // new bit. The loop ends once no clear bit is left at this order.
    while (auto region = tracker.find_free(order)) {
        // A candidate index past the allocator list has no region, so it falls through and is
        // marked full.
        if (*region < regions.size()) {
            BuddyAllocator& a = regions[*region];
            auto index = lowest ? a.alloc_lowest(order) : a.alloc(order);
            if (index) return PageNumber{*region, *index, order};
        }
        tracker.mark_full(order, *region);
    }
    return std::nullopt;
}

bool Allocators::is_allocated(PageNumber page) const {
    return page.region < regions.size() &&
           regions[page.region].is_allocated(page.index, page.order);
}

void Allocators::free(PageNumber page) {
    if (page.region >= regions.size()) return;
    // The tracker learns the order that the region's free returns, making the region a candidate
    // for that order and every smaller one. Regions out of range are ignored.
    std::uint8_t order = regions[page.region].free(page.index, page.order);
    tracker.mark_free(order, page.region);
}

std::uint32_t Allocators::trailing_free_pages() const {
    return regions.empty() ? 0 : regions.back().trailing_free_pages();
}

namespace {
// These tags form the first key byte of the allocator-state rows.
constexpr std::uint8_t kRegionTag = 3, kTrackerTag = 4, kTransactionTag = 5;
}  // namespace

// Each key is five bytes: the tag, then a 32-bit number written by store_u32. Region rows carry
// the region index and come first, in index order; the tracker and transaction rows carry zero.
// The transaction row's value is the 8-byte id.
std::vector<Entry> Allocators::state_entries(std::uint64_t id) const {
    std::vector<Entry> out;
    for (std::uint32_t i = 0; i < regions.size(); ++i) {
        Bytes key{kRegionTag, 0, 0, 0, 0};
        store_u32(key.data() + 1, i);
        out.push_back({std::move(key), regions[i].serialize()});
    }
    out.push_back({Bytes{kTrackerTag, 0, 0, 0, 0}, tracker.serialize()});
    Bytes value(8);
    store_u64(value.data(), id);
    out.push_back({Bytes{kTransactionTag, 0, 0, 0, 0}, std::move(value)});
    return out;
}

Result<Allocators> Allocators::from_state_entries(std::span<const Entry> rows, std::uint64_t id,
                                                  const DatabaseLayout& layout,
                                                  bool closed_cleanly) {
    auto bad = [](const char* why) {
        return std::unexpected(Error::corrupted(std::string("allocator state: ") + why));
    };
    Allocators a;
    bool have_id = false, have_tracker = false;
    // Rows are read in the order given. Keys with other tags are skipped, and a repeated tracker
    // row replaces the earlier one.
    for (const Entry& e : rows) {
        if (e.key.size() != 5) return bad("a key of the wrong size");
        if (e.key[0] == kTransactionTag) {
            if (e.value.size() != 8 || load_u64(e.value.data()) != id)
                return bad("not the state of the last commit");
            have_id = true;
        } else if (e.key[0] == kTrackerTag) {
            auto t = RegionTracker::parse(e.value);
            if (!t) return std::unexpected(t.error());
            a.tracker = std::move(*t);
            have_tracker = true;
        } else if (e.key[0] == kRegionTag) {
            // Region rows must arrive numbered 0, 1, 2 and so on, so a gap or a row out of order
            // fails here.
            if (load_u32(e.key.data() + 1) != a.regions.size()) return bad("a region is missing");
            // Every region, the last one too, is shaped for the full region size.
            auto r = BuddyAllocator::parse(e.value, layout.region_max_data_pages);
            if (!r) return std::unexpected(r.error());
            a.regions.push_back(std::move(*r));
        }
    }
    // The id, the tracker and at least one region are all required.
    if (!have_id || !have_tracker || a.regions.empty()) return bad("incomplete");
    // Every region but the last is full; a close that gave trailing pages back stored the state
    // from before it cut the file, so the last one may be longer than the file's.
    const std::uint32_t whole = std::min<std::uint32_t>(layout.num_regions(), a.regions.size());
    for (std::uint32_t i = 0; i + 1 < whole; ++i)
        if (a.regions[i].len() != layout.region_max_data_pages) return bad("a region is not full");
    // The close stores its state before it gives trailing pages back, never after it grew the
    // file: a state shorter than the file would count pages in use as free.
    if (closed_cleanly) {
        // For example, a layout of 3 regions with a clean-close state of only 2 fails here,
        // because region index 2 is missing. Without a clean close, resize_to would add it with
        // all its pages free.
        const std::uint32_t last = layout.num_regions() - 1;
        if (a.regions.size() <= last || a.regions[last].len() < layout.region_data_pages(last))
            return bad("shorter than the file");
    }
    a.resize_to(layout);
    // This catches a layout that resize_to leaves untouched, such as one with no regions.
    if (a.regions.size() != layout.num_regions()) return bad("regions do not fit the file");
    return a;
}

}  // namespace redb::detail
