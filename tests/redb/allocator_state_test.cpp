// The allocator state read back from a file is checked against the region it describes before
// any of it indexes a bitmap: one changed field is a corruption error, never a stray write.
#include <gtest/gtest.h>

#include <functional>

#include "allocators.h"
#include "buddy_allocator.h"
#include "format.h"

namespace {

namespace d = redb::detail;

constexpr std::uint32_t kRegionPages = d::format::kMaxPageIndex + 1;  // the default region

// A region allocator as a file stores it: 300 pages of a full-size region, some in use.
d::Bytes stored_region() {
    d::BuddyAllocator a(300, kRegionPages);
    for (std::uint8_t order : {0, 1, 0, 3}) EXPECT_TRUE(a.alloc(order).has_value());
    return a.serialize();
}

// The offset of order `order`'s bitmap in a stored region allocator.
std::size_t bitmap_start(const d::Bytes& b, std::uint8_t order) {
    return order == 0 ? 8 + 4 * (std::size_t{b[0]} + 1)
                      : d::load_u32(b.data() + 8 + 4 * (order - 1));
}

struct Damage {
    const char* name;
    std::function<void(d::Bytes&)> apply;
};

TEST(AllocatorState, EachChangedFieldOfARegionIsCorruption) {
    ASSERT_TRUE(d::BuddyAllocator::parse(stored_region(), kRegionPages).has_value());
    const Damage damages[] = {
        {"max order 0", [](d::Bytes& b) { b[0] = 0; }},
        {"max order 19", [](d::Bytes& b) { b[0] = 19; }},
        {"max order 21", [](d::Bytes& b) { b[0] = 21; }},
        {"longer than the region", [](d::Bytes& b) { d::store_u32(&b[4], kRegionPages + 1); }},
        {"length of another order", [](d::Bytes& b) { d::store_u32(&b[4], 600); }},
        {"length 0", [](d::Bytes& b) { d::store_u32(&b[4], 0); }},
        {"bitmap end before its start", [](d::Bytes& b) { d::store_u32(&b[8], 3); }},
        {"bitmap end past the bytes", [](d::Bytes& b) { d::store_u32(&b[8 + 4 * 20], 1u << 31); }},
        {"bytes after the last bitmap", [](d::Bytes& b) { b.push_back(0); }},
        {"cut short", [](d::Bytes& b) { b.resize(b.size() - 8); }},
        {"bitmap height 0", [](d::Bytes& b) { d::store_u32(&b[bitmap_start(b, 0)], 0); }},
        {"bitmap height 9", [](d::Bytes& b) { d::store_u32(&b[bitmap_start(b, 2)], 9); }},
        // The top level of order 0's bitmap tree says it holds 64 bits: no longer one per word
        // of the level below.
        {"level not covering the one below",
         [](d::Bytes& b) {
             const std::size_t tree = bitmap_start(b, 0);
             const std::size_t height = d::load_u32(&b[tree]);
             d::store_u32(&b[tree + 4 + 4 * height], 64);
         }},
    };
    for (const Damage& damage : damages) {
        d::Bytes bytes = stored_region();
        damage.apply(bytes);
        auto parsed = d::BuddyAllocator::parse(bytes, kRegionPages);
        ASSERT_FALSE(parsed.has_value()) << damage.name;
        EXPECT_EQ(parsed.error().kind, redb::ErrorKind::Corrupted) << damage.name;
    }
    // The order is the region's own: a small region's allocator is refused for a large one.
    d::BuddyAllocator small(16, 16);
    EXPECT_TRUE(d::BuddyAllocator::parse(small.serialize(), 16).has_value());
    EXPECT_FALSE(d::BuddyAllocator::parse(small.serialize(), kRegionPages).has_value());
}

// A region tracker as a file stores it, with one bitmap per entry of `regions`.
d::Bytes tracker_bytes(const std::vector<std::uint32_t>& regions) {
    d::Bytes out;
    d::append_u32(out, static_cast<std::uint32_t>(regions.size()));
    std::vector<d::BtreeBitmap> orders;
    for (std::uint32_t n : regions) {
        orders.push_back(d::BtreeBitmap::padded(n, n, d::format::kMaxRegions));
        d::append_u32(out, static_cast<std::uint32_t>(orders.back().serialized_size()));
    }
    for (const auto& o : orders) o.serialize(out);
    return out;
}

TEST(AllocatorState, EachChangedFieldOfTheTrackerIsCorruption) {
    const std::vector<std::uint32_t> orders(d::format::kMaxPageOrder + 1, 1000);
    ASSERT_TRUE(d::RegionTracker::parse(tracker_bytes(orders)).has_value());
    EXPECT_EQ(tracker_bytes(orders),
              d::RegionTracker(1000, d::format::kMaxPageOrder + 1).serialize());
    auto one_more = orders;
    one_more.push_back(1000);
    auto other_length = orders;
    other_length[3] = 1001;
    for (const auto& bad : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>(20, 1000),
                            one_more, other_length})
        EXPECT_FALSE(d::RegionTracker::parse(tracker_bytes(bad)).has_value()) << bad.size();
    d::Bytes longer = tracker_bytes(orders);
    longer.push_back(0);
    EXPECT_FALSE(d::RegionTracker::parse(longer).has_value());
    d::Bytes past = tracker_bytes(orders);
    d::store_u32(&past[4], 1u << 30);
    EXPECT_FALSE(d::RegionTracker::parse(past).has_value());
}

TEST(AllocatorState, FreeingTrustsOnlyPagesTheRegionHandedOut) {
    d::BuddyAllocator a(64, 64);
    const auto page = a.alloc(1);
    ASSERT_TRUE(page.has_value());
    EXPECT_TRUE(a.is_allocated(*page, 1));
    EXPECT_FALSE(a.is_allocated(*page + 1, 1));  // still free
    EXPECT_FALSE(a.is_allocated(0, 7));          // an order above the region's
    EXPECT_FALSE(a.is_allocated(32, 1));         // past the region's end
    a.free(0, 9);                                // ignored, not a write past the bitmaps
    a.free(*page, 1);
    EXPECT_FALSE(a.is_allocated(*page, 1));
    EXPECT_EQ(a.highest_free_order(), 6);
}

TEST(AllocatorState, ARegionGrownFromNothingIsAllFree) {
    d::BuddyAllocator a(0, kRegionPages);
    a.resize(1000);
    EXPECT_EQ(a.len(), 1000u);
    EXPECT_EQ(a.trailing_free_pages(), 1000u);
    for (std::uint32_t n = 0; n < 1000; ++n) ASSERT_TRUE(a.alloc(0).has_value()) << n;
    EXPECT_FALSE(a.alloc(0).has_value());
}

}  // namespace
