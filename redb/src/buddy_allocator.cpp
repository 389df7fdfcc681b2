/*
 * Tracks the free pages of one region as buddy blocks. Each order up to the region's maximum has a
 * bit tree with one bit per aligned block of 2^order pages, clear when that whole block is free. A
 * free block is recorded only at the largest order its merges reach, so a page is free when it or
 * any block holding it is clear. Allocation splits larger blocks downward, and freeing merges
 * buddies upward.
 */
#include "buddy_allocator.h"

#include <algorithm>
#include <string>

#include "format.h"

namespace redb::detail {

// Gives the largest order whose block fits the page count, capped at kMaxPageOrder: 1000 pages
// gives 9.
static std::uint8_t usable_order(std::uint32_t pages) {
    std::uint8_t order = pages == 0 ? 0 : std::uint8_t(31 - __builtin_clz(pages));
    return std::min(format::kMaxPageOrder, order);
}

BuddyAllocator::BuddyAllocator(std::uint32_t num_pages, std::uint32_t max_page_capacity)
    : len_(num_pages), max_order_(usable_order(max_page_capacity)) {
    std::uint32_t capacity = max_page_capacity, pages = num_pages;
    for (int order = 0; order <= max_order_; ++order) {
        free_.push_back(BtreeBitmap::padded(pages, pages, capacity));
        pages /= 2;
        capacity /= 2;
    }
    std::uint32_t accounted = 0;
    // The pages are then freed as the largest aligned blocks that fit, from the front: 13 pages
    // with maximum order 3 free pages 0-7, 8-11 and 12.
    for (int order = max_order_; order >= 0; --order) {
        std::uint32_t size = std::uint32_t(1) << order;
        while (accounted + size <= num_pages) {
            free_[order].clear(accounted / size);
            accounted += size;
        }
    }
}

Result<BuddyAllocator> BuddyAllocator::parse(ByteView bytes, std::uint32_t max_page_capacity) {
    auto bad = [](const char* why) {
        return std::unexpected(Error::corrupted(std::string("region allocator: ") + why));
    };
    if (bytes.size() < 8) return bad("too short");
    BuddyAllocator a;
    a.max_order_ = bytes[0];
    a.len_ = load_u32(bytes.data() + 4);
    // Block sizes and bitmap lengths depend on the order, so it must equal the region's.
    if (a.max_order_ != usable_order(max_page_capacity)) return bad("order is not the region's");
    if (a.len_ > max_page_capacity) return bad("longer than its region");
    std::size_t meta = 8, start = 8 + 4 * (std::size_t(a.max_order_) + 1);
    if (bytes.size() < start) return bad("bitmap offsets beyond its end");
    for (int order = 0; order <= a.max_order_; ++order) {
        const std::size_t end = load_u32(bytes.data() + meta);
        if (end < start || end > bytes.size()) return bad("bitmap offset out of order");
        auto bitmap = BtreeBitmap::parse(bytes.subspan(start, end - start));
        if (!bitmap) return std::unexpected(bitmap.error());
        // One bit per block of the order that fits in the region's pages, as resize keeps it.
        if (bitmap->len() != (a.len_ >> order)) return bad("bitmap length is not its order's");
        a.free_.push_back(std::move(*bitmap));
        start = end;
        meta += 4;
    }
    if (start != bytes.size()) return bad("bytes after the last bitmap");
    return a;
}

Bytes BuddyAllocator::serialize() const {
    Bytes out;
    out.push_back(max_order_);
    out.insert(out.end(), 3, 0);
    append_u32(out, len_);
    std::size_t offset = 8 + 4 * free_.size();
    for (auto& b : free_) {
        offset += b.serialized_size();
        append_u32(out, std::uint32_t(offset));
    }
    for (auto& b : free_) b.serialize(out);
    return out;
}

std::optional<std::uint8_t> BuddyAllocator::highest_free_order() const {
    for (int order = max_order_; order >= 0; --order)
        if (free_[order].has_unset()) return std::uint8_t(order);
    return std::nullopt;
}

std::optional<std::uint32_t> BuddyAllocator::alloc(std::uint8_t order) {
    if (order > max_order_) return std::nullopt;
    if (auto x = free_[order].alloc()) return x;
    // With nothing free at this order, a block of the next order is taken and split: order 1 index
    // 5 yields order 0 index 10, with 11 freed. Above max_order_ nothing is found.
    auto upper = alloc(std::uint8_t(order + 1));
    if (!upper) return std::nullopt;
    free_[order].clear(*upper * 2 + 1);
    return *upper * 2;
}

std::optional<std::uint32_t> BuddyAllocator::alloc_lowest(std::uint8_t order) {
    auto first = alloc(order);
    if (!first) return std::nullopt;
    std::uint32_t best_at_order = *first;
    std::uint32_t best_index = *first;
    std::uint8_t best_order = order;
    std::uint64_t multiplier = 2;
    // One block of each higher order is taken and compared by its start in units of the requested
    // order, and the lowest is kept. If order 0 gives 9, order 1 gives 2 (start 4) and order 2
    // gives 3 (start 12), then order 1 index 2 wins and the others are freed.
    for (int i = order + 1; i <= max_order_; ++i, multiplier *= 2) {
        auto index = alloc(std::uint8_t(i));
        if (!index) continue;
        std::uint64_t at_order = *index * multiplier;
        if (at_order < best_at_order) {
            free(best_index, best_order);
            best_at_order = std::uint32_t(at_order);
            best_index = *index;
            best_order = std::uint8_t(i);
        } else {
            free(*index, std::uint8_t(i));
        }
    }
    // Splitting order 1 index 2 down frees order 0 index 5 and returns 4.
    while (best_order > order) {
        free_[best_order - 1].clear(best_index * 2 + 1);
        best_index *= 2;
        --best_order;
    }
    return best_index;
}

bool BuddyAllocator::record_alloc(std::uint32_t index, std::uint8_t order) {
    if (order > max_order_) return false;
    BtreeBitmap& bitmap = free_[order];
    if (index >= bitmap.len()) return false;
    // A set bit means this block is not free on its own, so a larger free block must hold it: that
    // block is taken first, then split, freeing the buddy here. With pages 0-7 free, recording
    // page 1 frees order 2 index 1, order 1 index 1 and page 0. When false is returned, nothing
    // has changed.
    if (bitmap.get(index)) {
        std::uint32_t upper = index / 2;
        if (!record_alloc(upper, std::uint8_t(order + 1))) return false;
        free_[order].clear(index ^ 1);
    } else {
        bitmap.set(index);
    }
    return true;
}

bool BuddyAllocator::is_allocated(std::uint32_t index, std::uint8_t order) const {
    if (order > max_order_) return false;
    // The shift is done in 64 bits so a large index cannot wrap; blocks past the length count as
    // not allocated.
    if ((std::uint64_t{index} + 1) << order > len_) return false;
    // Free blocks are kept merged: the page is free when it or a block holding it is.
    for (int o = order; o <= max_order_; ++o, index /= 2) {
        if (index >= free_[o].len()) return true;
        if (!free_[o].get(index)) return false;
    }
    return true;
}

std::uint8_t BuddyAllocator::free(std::uint32_t index, std::uint8_t order) {
    if (order > max_order_ || index >= free_[order].len()) return order;
    if (order == max_order_) {
        free_[order].clear(index);
        return order;
    }
    BtreeBitmap& bitmap = free_[order];
    std::uint32_t buddy = index ^ 1;
    // The block merges only with a buddy that exists and is free at this order. The buddy's bit is
    // then set because the buddy now lives in the parent, and the returned order is where merging
    // stopped.
    if (buddy >= bitmap.len() || bitmap.get(buddy)) {
        bitmap.clear(index);
        return order;
    }
    bitmap.set(buddy);
    return free(index / 2, std::uint8_t(order + 1));
}

std::optional<std::uint8_t> BuddyAllocator::find_free_order(std::uint32_t page) const {
    for (int order = 0; order <= max_order_; ++order, page /= 2) {
        if (page < free_[order].len() && !free_[order].get(page)) return std::uint8_t(order);
    }
    return std::nullopt;
}

std::uint32_t BuddyAllocator::trailing_free_pages() const {
    std::uint32_t free_pages = 0;
    if (len_ == 0) return 0;
    std::uint32_t next = len_ - 1;
    while (auto order = find_free_order(next)) {
        std::uint32_t size = std::uint32_t(1) << *order;
        free_pages += size;
        // Free blocks are aligned and lie within the length, so the one holding the last page ends
        // there, and stepping back by its size reaches the block before it. For 13 free pages laid
        // out as in the constructor, the walk adds 1, 4 and 8.
        if (size > next) break;
        next -= size;
    }
    return free_pages;
}

void BuddyAllocator::resize(std::uint32_t new_len) {
    if (new_len > len_) {
        std::uint32_t processed = len_;
        std::uint32_t pages = new_len;
        // New pages start taken and are freed through free so they merge with free buddies. They
        // go first as the largest blocks processed's alignment allows below max_order_, then from
        // the largest order down: growing 13 to 32 with maximum order 3 frees page 13, pages
        // 14-15, then order 3 indexes 2 and 3.
        for (auto& b : free_) {
            b.resize(pages, true);
            pages /= 2;
        }
        while (processed < new_len) {
            std::uint8_t order = processed == 0 ? 32 : std::uint8_t(__builtin_ctz(processed));
            if (order >= max_order_) break;
            std::uint32_t size = std::uint32_t(1) << order;
            if (processed + size > new_len) break;
            free(processed / size, order);
            processed += size;
        }
        for (int order = max_order_; order >= 0; --order) {
            std::uint32_t size = std::uint32_t(1) << order;
            while (processed + size <= new_len) {
                free(processed / size, std::uint8_t(order));
                processed += size;
            }
        }
    } else {
        // The cut pages are marked taken in the same aligned blocks while the bitmaps still cover
        // them, since record_alloc refuses indexes past a bitmap's length. The bitmaps shrink only
        // afterwards.
        std::uint32_t processed = new_len;
        while (processed < len_) {
            std::uint8_t order = processed == 0 ? 32 : std::uint8_t(__builtin_ctz(processed));
            if (order >= max_order_) break;
            std::uint32_t size = std::uint32_t(1) << order;
            if (processed + size > len_) break;
            record_alloc(processed / size, order);
            processed += size;
        }
        for (int order = max_order_; order >= 0; --order) {
            std::uint32_t size = std::uint32_t(1) << order;
            while (processed + size <= len_) {
                record_alloc(processed / size, std::uint8_t(order));
                processed += size;
            }
        }
        std::uint32_t pages = new_len;
        for (auto& b : free_) {
            b.resize(pages, true);
            pages /= 2;
        }
    }
    len_ = new_len;
}

}  // namespace redb::detail
