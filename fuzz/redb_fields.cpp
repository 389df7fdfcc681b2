/*
 * Walks a redb file and lists the fixed-position fields it can locate: the header geometry, the
 * god byte, both commit slots, and then, page by page, the B-trees those slots point at.
 * Decoder::run checks the magic and the geometry and records the header fields. It then visits the
 * primary slot, picked by the god byte's low bit, before the other one. Each slot that verifies
 * leads through root and tree into branch, leaf and entry, which hand table definitions, multimap
 * values, allocator rows and unreachable-page rows to their own decoders. A page is entered only
 * when the checksum over its used part, from page_checksum_of, matches the one stored where its
 * parent refers to it. Problems go to FileMap::notes and end only the branch of the walk they
 * occur in.
 */
#include "redb_fields.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "format.h"
#include "page_number.h"

namespace snv::mutants {

namespace format = redb::detail::format;
using redb::detail::Checksum;
using redb::detail::checksum_of;
using redb::detail::load_u16;
using redb::detail::load_u32;
using redb::detail::load_u64;
using redb::detail::PageNumber;

// Short label for each field class, used when fields are printed or grouped; any value outside the
// enumerators falls through to the "?" return below.
const char* class_name(FieldClass c) {
    switch (c) {
        case FieldClass::geometry:
            return "geometry";
        case FieldClass::god_byte:
            return "god-byte";
        case FieldClass::commit_slot:
            return "commit-slot";
        case FieldClass::table_definition:
            return "table-def";
        case FieldClass::branch_page:
            return "branch";
        case FieldClass::leaf_page:
            return "leaf";
        case FieldClass::allocator_region:
            return "alloc-region";
        case FieldClass::allocator_tracker:
            return "alloc-tracker";
        case FieldClass::allocator_transaction:
            return "alloc-txid";
        case FieldClass::data_unreachable:
            return "data-unreach";
        case FieldClass::system_unreachable:
            return "sys-unreach";
    }
    return "?";
}

// Width in bytes that add uses to read a field's value; page numbers are stored as 64-bit values,
// and any unlisted kind yields 0, which makes load_le return 0.
int width_bytes(FieldKind kind) {
    switch (kind) {
        case FieldKind::u8:
            return 1;
        case FieldKind::u16:
            return 2;
        case FieldKind::u32:
            return 4;
        case FieldKind::u64:
        case FieldKind::page_number:
            return 8;
    }
    return 0;
}

// Little-endian read built from the highest byte down: for bytes 34 12 and a width of 2, the loop
// first gives 0x12 and then 0x1234.
std::uint64_t load_le(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | p[i];
    return v;
}

// Inverse of load_le: writes the low `bytes` bytes of value, least significant first, and drops
// any higher bits.
void store_le(std::uint8_t* p, int bytes, std::uint64_t value) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

namespace {

// The end of the used part of a page as its count and offsets claim; false when a claim had to
// be clamped to the page.
bool used_end(ByteView page, bool branch, std::optional<std::uint32_t> kw,
              std::optional<std::uint32_t> vw, std::uint64_t& end) {
    // Bytes 2 and 3 of both page types hold the entry count n.
    const std::uint64_t size = page.size();
    const std::uint64_t n = load_u16(page.data() + 2);
    // Bounds-checked read of an end offset; when the 4 bytes do not fit in the page it returns
    // false and leaves `out` as it was.
    auto u32_at = [&](std::uint64_t off, std::uint64_t& out) {
        if (off + 4 > size) return false;
        out = load_u32(page.data() + off);
        return true;
    };
    bool ok = true;
    if (branch) {
        // A branch holds n+1 children of 24 bytes each (a 16-byte checksum and an 8-byte page
        // number) after an 8-byte head, then 4-byte key ends if keys vary; with n = 2 this gives
        // 80 for fixed keys and 88 for variable ones.
        const std::uint64_t header = 8 + 24 * (n + 1) + (kw ? 0 : 4 * n);
        end = header;
        if (n > 0) {
            // Fixed keys end after n keys of *kw bytes; variable ones end where the last key end
            // offset says, which sits 4 bytes before the header's end (84 for n = 2).
            if (kw)
                end = header + std::uint64_t{*kw} * n;
            else
                ok = u32_at(8 + 24 * (n + 1) + 4 * (n - 1), end);
        }
    } else {
        // A leaf has a 4-byte head followed by the key end table and the value end table for
        // whichever side varies; with n = 3 and both sides variable, the header is 28 bytes, the
        // last key end sits at 12 and the last value end at 24.
        const std::uint64_t header = 4 + (kw ? 0 : 4 * n) + (vw ? 0 : 4 * n);
        end = header;
        if (n > 0) {
            std::uint64_t keys_end = 0;
            if (kw)
                keys_end = header + std::uint64_t{*kw} * n;
            else
                ok = u32_at(4 + 4 * (n - 1), keys_end);
            if (vw)
                end = keys_end + std::uint64_t{*vw} * n;
            else
                ok = u32_at(4 + (kw ? 0 : 4 * n) + 4 * (n - 1), end) && ok;
        }
    }
    // A failed read or an end past the page is cut to the page size, and the false result tells
    // the caller that the used part was clamped.
    if (!ok || end > size) {
        end = std::min(end, size);
        return false;
    }
    return true;
}

// What the leaves of a tree hold, for the fields inside their values.
enum class Contents { plain, table_tree, multimap, allocator_state, data_freed, system_freed };

// Widths taken from a table definition; an empty optional means that side has variable width and
// is stored through an end-offset table.
struct Widths {
    std::optional<std::uint32_t> key;
    std::optional<std::uint32_t> value;
};

// Page label "r<region>.<index>/<order>", used in field paths and notes so they name the page a
// field came from.
std::string page_name(std::uint64_t raw) {
    const PageNumber p = PageNumber::decode(raw);
    return "r" + std::to_string(p.region) + "." + std::to_string(p.index) + "/" +
           std::to_string(p.order);
}

// Holds the file, the map being built and the offset-to-page index for one walk; run moves the map
// out, so each Decoder serves a single run.
class Decoder {
  public:
    explicit Decoder(ByteView file) : f_(file) {}

    FileMap run() {
        m_.file_size = f_.size();
        // A file shorter than one page or lacking the magic gives a map with only file_size and a
        // note.
        if (f_.size() < format::kPageSize ||
            !std::equal(format::kMagic.begin(), format::kMagic.end(), f_.begin())) {
            m_.notes.push_back("not a redb file");
            return std::move(m_);
        }
        m_.page_size = load_u32(f_.data() + format::kPageSizeOffset);
        header_pages_ = load_u32(f_.data() + format::kRegionHeaderPagesOffset);
        m_.region_pages = load_u32(f_.data() + format::kRegionMaxDataPagesOffset);
        // Only the expected page size and a region size between 1 and the page index range are
        // accepted; a zero would make region_bytes below zero and break the division.
        if (m_.page_size != format::kPageSize || m_.region_pages == 0 ||
            m_.region_pages > format::kMaxPageIndex + 1) {
            m_.notes.push_back("unexpected geometry");
            return std::move(m_);
        }
        // One region is its header pages plus its data pages.
        const std::uint64_t region_bytes =
            (std::uint64_t{header_pages_} + m_.region_pages) * m_.page_size;
        // Regions are counted from the bytes after the first page, rounding up; with 4096-byte
        // pages, 1 header page and 1023 data pages, a 4 MiB region and a file of 4096 bytes plus 5
        // MiB give 2. The size check above keeps the subtraction from wrapping.
        m_.regions = static_cast<std::uint32_t>((f_.size() - m_.page_size + region_bytes - 1) /
                                                region_bytes);
        // Header and slot fields are listed whether or not the slots verify.
        header_fields();
        // The primary slot is walked first, so any page shared by both slots' trees is recorded
        // under the primary slot's walk, and the other slot only adds a parent reference.
        const int primary = f_[format::kGodByteOffset] & 1;
        slot(primary);
        slot(primary ^ 1);
        return std::move(m_);
    }

  private:
    // No bounds check happens here: the offset plus the kind's width must lie inside the file.
    void add(Field field) {
        field.value = load_le(f_.data() + field.offset, width_bytes(field.kind));
        m_.fields.push_back(std::move(field));
    }
    // Fills only path, class, kind, offset, page and meaning; the other Field members keep their
    // defaults, and page -1 marks a field outside any B-tree page.
    void add_at(std::string path, FieldClass cls, FieldKind kind, std::uint64_t offset, int page,
                Meaning meaning = Meaning::plain) {
        Field field;
        field.path = std::move(path);
        field.cls = cls;
        field.kind = kind;
        field.offset = offset;
        field.page = page;
        field.meaning = meaning;
        add(std::move(field));
    }

    // The entry count of a page, with the least count the page cannot hold.
    void add_count(const std::string& at, FieldClass cls, std::uint64_t offset, int page,
                   std::uint64_t limit) {
        Field count;
        count.path = at + ".count";
        count.cls = cls;
        count.kind = FieldKind::u16;
        count.meaning = Meaning::count;
        count.offset = offset;
        count.page = page;
        count.limit = limit;
        add(std::move(count));
    }

    // Lists the header's geometry fields, the god byte and the fields of both commit slots. The
    // slot fields other than the checksum carry their slot index, which ties them to the checksum
    // over that slot.
    void header_fields() {
        using format::kSlotSize;
        const std::pair<const char*, std::size_t> geometry[] = {
            {"page_size", format::kPageSizeOffset},
            {"region_header_pages", format::kRegionHeaderPagesOffset},
            {"region_max_data_pages", format::kRegionMaxDataPagesOffset},
            {"full_regions", format::kFullRegionsOffset},
            {"trailing_region_pages", format::kTrailingRegionPagesOffset},
        };
        for (auto [name, off] : geometry)
            add_at(std::string("header.") + name, FieldClass::geometry, FieldKind::u32, off, -1,
                   Meaning::page_count);
        add_at("header.god_byte", FieldClass::god_byte, FieldKind::u8, format::kGodByteOffset, -1);
        for (int s = 0; s < 2; ++s) {
            const std::uint64_t base = format::kSlot0Offset + kSlotSize * s;
            const std::string p = "slot" + std::to_string(s) + ".";
            // Within each 32-byte root header, the page number sits at +0, an 8-byte checksum
            // field at +8 and the length at +24.
            const std::tuple<const char*, FieldKind, std::size_t, Meaning> slot_fields[] = {
                {"version", FieldKind::u8, format::kSlotVersionOffset, Meaning::plain},
                {"user_present", FieldKind::u8, format::kSlotUserRootPresentOffset, Meaning::plain},
                {"system_present", FieldKind::u8, format::kSlotSystemRootPresentOffset,
                 Meaning::plain},
                {"user.root", FieldKind::page_number, format::kSlotUserRootOffset, Meaning::plain},
                {"user.checksum", FieldKind::u64, format::kSlotUserRootOffset + 8, Meaning::plain},
                {"user.length", FieldKind::u64, format::kSlotUserRootOffset + 24, Meaning::length},
                {"system.root", FieldKind::page_number, format::kSlotSystemRootOffset,
                 Meaning::plain},
                {"system.checksum", FieldKind::u64, format::kSlotSystemRootOffset + 8,
                 Meaning::plain},
                {"system.length", FieldKind::u64, format::kSlotSystemRootOffset + 24,
                 Meaning::length},
                {"transaction_id", FieldKind::u64, format::kSlotTransactionIdOffset,
                 Meaning::transaction},
            };
            for (auto [name, kind, off, meaning] : slot_fields) {
                Field field;
                field.path = p + name;
                field.cls = FieldClass::commit_slot;
                field.kind = kind;
                field.meaning = meaning;
                field.offset = base + off;
                field.slot = s;
                add(std::move(field));
            }
            // The slot's own checksum: no seal can cover it.
            add_at(p + "checksum", FieldClass::commit_slot, FieldKind::u64,
                   base + format::kSlotChecksumOffset, -1);
        }
    }

    // A slot's trees are decoded only when its version byte is 3 and its stored checksum matches
    // the bytes before it; either failure leaves just a note.
    void slot(int s) {
        const std::uint64_t base = format::kSlot0Offset + format::kSlotSize * s;
        const std::uint8_t* p = f_.data() + base;
        if (p[format::kSlotVersionOffset] != format::kVersion3) {
            m_.notes.push_back("slot " + std::to_string(s) + ": not version 3");
            return;
        }
        // The slot checksum covers the slot from its start up to the checksum itself.
        if (Checksum::load(p + format::kSlotChecksumOffset) !=
            checksum_of(ByteView(p, format::kSlotChecksumOffset))) {
            m_.notes.push_back("slot " + std::to_string(s) + ": checksum does not verify");
            return;
        }
        const std::string name = "slot" + std::to_string(s);
        // Both root trees hold table definitions. Their expected root checksum lives in the slot
        // (page -1, slot s), and only the system tree may reach the allocator and unreachable-page
        // tables.
        if (p[format::kSlotUserRootPresentOffset] != 0)
            root(base + format::kSlotUserRootOffset,
                 {base + format::kSlotUserRootOffset + 8, -1, s}, {}, Contents::table_tree,
                 name + ":user", false);
        if (p[format::kSlotSystemRootPresentOffset] != 0)
            root(base + format::kSlotSystemRootOffset,
                 {base + format::kSlotSystemRootOffset + 8, -1, s}, {}, Contents::table_tree,
                 name + ":system", true);
    }

    // The tree whose 32-byte header (root, checksum, length) is at `header`.
    void root(std::uint64_t header, ChecksumRef ref, Widths widths, Contents contents,
              const std::string& path, bool system) {
        // A walk starts with no ancestors at depth 0.
        tree(load_u64(f_.data() + header), ref, widths, contents, path, system, {}, 0);
    }

    // The file offset and size of a page, if it lies in the file and its region.
    bool locate(std::uint64_t raw, std::uint64_t& offset, std::uint64_t& size) const {
        // Rejects orders above the maximum and pages whose base pages run past the region's data
        // pages.
        const PageNumber p = PageNumber::decode(raw);
        if (p.order > format::kMaxPageOrder || p.end_base_page() > m_.region_pages) return false;
        const std::uint64_t region_bytes =
            (std::uint64_t{header_pages_} + m_.region_pages) * m_.page_size;
        // The offset is the first page, plus the whole regions before this one, plus this region's
        // header pages and the base pages before the page. With 4096-byte pages, 1 header page,
        // 1023 data pages and region 1 with first_base_page 2, that is 4096 + 4194304 + 3 * 4096 =
        // 4210688.
        offset = m_.page_size + p.region * region_bytes +
                 (header_pages_ + p.first_base_page()) * m_.page_size;
        // A page of order k spans 2^k base pages.
        size = std::uint64_t{m_.page_size} << p.order;
        return offset + size <= f_.size();
    }

    void tree(std::uint64_t raw, ChecksumRef ref, Widths widths, Contents contents,
              const std::string& path, bool system, std::vector<std::uint64_t> ancestors,
              int depth) {
        const std::string at = path + "@" + page_name(raw);
        std::uint64_t offset = 0, size = 0;
        // Depths beyond 64 are reported like a page outside the file, which bounds the recursion.
        if (depth > 64 || !locate(raw, offset, size)) {
            m_.notes.push_back(at + ": page outside the file");
            return;
        }
        // The lookup is by file offset, so two page numbers that map to the same bytes count as
        // one page.
        if (auto seen = by_offset_.find(offset); seen != by_offset_.end()) {
            // Shared by both slots' trees: one more place that records its checksum.
            m_.pages[seen->second].parents.push_back(ref);
            return;
        }
        // The first byte of a page is its type; only leaf and branch pages are decoded.
        const std::uint8_t type = f_[offset];
        if (type != format::kLeafPage && type != format::kBranchPage) {
            m_.notes.push_back(at + ": not a B-tree page");
            return;
        }
        PageInfo info;
        info.number = raw;
        info.offset = offset;
        info.size = size;
        info.branch = type == format::kBranchPage;
        // The widths are kept with the page so page_checksum_of can find its used end later
        // without the table definition.
        info.key_width = widths.key;
        info.value_width = widths.value;
        info.ancestors = ancestors;
        bool clamped = false;
        // The checksum covers only the used part of the page, and a page whose count or offsets
        // had to be clamped is rejected even when the sums agree.
        if (page_checksum_of(f_, info, &clamped) != Checksum::load(f_.data() + ref.offset) ||
            clamped) {
            // An older slot's tree whose pages were reused since: nothing of it is decoded.
            m_.notes.push_back(at + ": checksum does not verify");
            return;
        }
        // The page is registered before its children are walked, so a child pointing back to it,
        // or to any page already decoded, only adds a parent.
        info.parents.push_back(ref);
        const int index = static_cast<int>(m_.pages.size());
        m_.pages.push_back(info);
        by_offset_[offset] = index;
        if (info.branch)
            branch(index, widths, contents, at, path, system, std::move(ancestors), depth);
        else
            leaf(offset, size, index, widths, contents, at, system);
    }

    void branch(int index, Widths widths, Contents contents, const std::string& at,
                const std::string& path, bool system, std::vector<std::uint64_t> ancestors,
                int depth) {
        // Taken as a copy because the recursion below appends to m_.pages, which can move its
        // elements.
        const PageInfo info = m_.pages[index];
        const std::uint64_t o = info.offset;
        const std::uint64_t n = load_u16(f_.data() + o + 2);
        const std::uint64_t children = n + 1;
        // File offset of the key end table, after the 8-byte head, the n+1 checksums of 16 bytes
        // and the n+1 page numbers of 8 bytes.
        const std::uint64_t ends = o + 8 + 24 * children;
        add_at(at + ".type", FieldClass::branch_page, FieldKind::u8, o, index);
        // A count whose children alone no longer fit the page.
        add_count(at, FieldClass::branch_page, o + 2, index,
                  (info.size - 8) / (24 + (widths.key ? 0 : 4)) + 1);
        for (std::uint64_t i = 0; i < children; ++i) {
            add_at(at + ".child_checksum[" + std::to_string(i) + "]", FieldClass::branch_page,
                   FieldKind::u64, o + 8 + 16 * i, index);
            add_at(at + ".child[" + std::to_string(i) + "]", FieldClass::branch_page,
                   FieldKind::page_number, o + 8 + 16 * children + 8 * i, index, Meaning::child);
        }
        if (!widths.key) end_offsets(at + ".key_end", FieldClass::branch_page, ends, n, index);
        // The nearest ancestor comes first; each child receives its own copy of the list.
        ancestors.insert(ancestors.begin(), info.number);
        for (std::uint64_t i = 0; i < children; ++i)
            tree(load_u64(f_.data() + o + 8 + 16 * children + 8 * i), {o + 8 + 16 * i, index, -1},
                 widths, contents, path, system, ancestors, depth + 1);
    }

    // Lists n consecutive 4-byte end offsets. Each entry except the last also records where the
    // next one is and the value it holds, so a field can be checked against its neighbour.
    void end_offsets(const std::string& name, FieldClass cls, std::uint64_t start, std::uint64_t n,
                     int page) {
        for (std::uint64_t i = 0; i < n; ++i) {
            Field field;
            field.path = name + "[" + std::to_string(i) + "]";
            field.cls = cls;
            field.kind = FieldKind::u32;
            field.meaning = Meaning::end_offset;
            field.offset = start + 4 * i;
            field.page = page;
            if (i + 1 < n) {
                field.next = start + 4 * (i + 1);
                field.next_value = load_u32(f_.data() + *field.next);
            }
            add(std::move(field));
        }
    }

    // The fields of a leaf, or of a multimap's inline leaf inside another leaf's value; calls
    // `entry` with the file offsets and lengths of every key and value.
    template <typename Visit>
    void leaf_layout(std::uint64_t o, std::uint64_t size, int page, Widths widths,
                     const std::string& at, Visit entry) {
        const std::uint64_t n = load_u16(f_.data() + o + 2);
        add_at(at + ".type", FieldClass::leaf_page, FieldKind::u8, o, page);
        // Bytes per entry in the tables and data: a variable side costs its 4-byte end offset.
        const std::uint64_t per =
            (widths.key ? *widths.key : 4) + (widths.value ? *widths.value : 4);
        add_count(at, FieldClass::leaf_page, o + 2, page,
                  per == 0 ? 0xFFFF : std::min<std::uint64_t>(0xFFFF, (size - 4) / per + 1));
        const std::uint64_t key_ends = o + 4;
        const std::uint64_t value_ends = key_ends + (widths.key ? 0 : 4 * n);
        // Page-relative, like the stored end offsets: o is subtracted after the tables are placed.
        const std::uint64_t header = value_ends + (widths.value ? 0 : 4 * n) - o;
        if (!widths.key) end_offsets(at + ".key_end", FieldClass::leaf_page, key_ends, n, page);
        if (!widths.value)
            end_offsets(at + ".value_end", FieldClass::leaf_page, value_ends, n, page);
        std::uint64_t prev = header;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t end = widths.key ? header + std::uint64_t{*widths.key} * (i + 1)
                                                 : load_u32(f_.data() + key_ends + 4 * i);
            // An end offset that runs backwards or past the page stops the walk; fields already
            // listed stay, and no entry is visited.
            if (end < prev || end > size) return;
            keys.emplace_back(prev, end - prev);
            prev = end;
        }
        // Values start where the keys end.
        const std::uint64_t keys_end = prev;
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t end = widths.value
                                          ? keys_end + std::uint64_t{*widths.value} * (i + 1)
                                          : load_u32(f_.data() + value_ends + 4 * i);
            if (end < prev || end > size) return;
            // The callback gets file offsets, made by adding o to the page-relative positions.
            entry(o + keys[i].first, keys[i].second, o + prev, end - prev);
            prev = end;
        }
    }

    // Decodes a leaf page's layout and sends each entry to entry with this page's index.
    void leaf(std::uint64_t o, std::uint64_t size, int index, Widths widths, Contents contents,
              const std::string& at, bool system) {
        leaf_layout(o, size, index, widths, at,
                    [&](std::uint64_t key, std::uint64_t key_len, std::uint64_t value,
                        std::uint64_t value_len) {
                        entry(index, contents, at, system, key, key_len, value, value_len);
                    });
    }

    // Dispatches an entry by what its tree holds. Plain entries add no fields, and in table trees
    // the key bytes are the table name.
    void entry(int page, Contents contents, const std::string& at, bool system, std::uint64_t key,
               std::uint64_t key_len, std::uint64_t value, std::uint64_t value_len) {
        switch (contents) {
            case Contents::plain:
                return;
            case Contents::table_tree:
                return definition(
                    page, at, system,
                    std::string(reinterpret_cast<const char*>(f_.data() + key), key_len), value,
                    value_len);
            case Contents::multimap:
                return multimap_value(page, at, value, value_len);
            case Contents::allocator_state:
                return allocator_row(page, at, key, key_len, value, value_len);
            case Contents::data_freed:
            case Contents::system_freed:
                return freed_row(page, at, contents, key, key_len, value, value_len);
        }
    }

    // Lists a table definition's 64 fixed bytes and the class bytes of its type names, then walks
    // the table's own tree when it is a normal or multimap table with a root.
    void definition(int page, const std::string& at, bool system, const std::string& name,
                    std::uint64_t v, std::uint64_t len) {
        const std::uint64_t fixed = 64;
        // At least one byte of each type name must follow the fixed part.
        if (len < fixed + 2) return;
        const std::string p = at + "/" + name + ".def.";
        const auto cls = FieldClass::table_definition;
        add_at(p + "type", cls, FieldKind::u8, v, page);
        add_at(p + "length", cls, FieldKind::u64, v + 1, page, Meaning::length);
        add_at(p + "root_present", cls, FieldKind::u8, v + 9, page);
        // The table's root header takes 32 bytes at +10: page number at +10, checksum at +18,
        // length at +34.
        add_at(p + "root", cls, FieldKind::page_number, v + 10, page);
        add_at(p + "root_checksum", cls, FieldKind::u64, v + 18, page);
        add_at(p + "root_length", cls, FieldKind::u64, v + 34, page, Meaning::length);
        add_at(p + "key_fixed", cls, FieldKind::u8, v + 42, page);
        add_at(p + "key_width", cls, FieldKind::u32, v + 43, page);
        add_at(p + "value_fixed", cls, FieldKind::u8, v + 47, page);
        add_at(p + "value_width", cls, FieldKind::u32, v + 48, page);
        add_at(p + "key_alignment", cls, FieldKind::u32, v + 52, page);
        add_at(p + "value_alignment", cls, FieldKind::u32, v + 56, page);
        add_at(p + "key_type_length", cls, FieldKind::u32, v + 60, page);
        const std::uint8_t* d = f_.data() + v;
        const std::uint64_t key_type_len = load_u32(d + 60);
        // The key type name must be nonempty and leave room for the value type name after it; each
        // class byte is the first byte of its name.
        if (key_type_len == 0 || fixed + key_type_len >= len) return;
        add_at(p + "key_type_class", cls, FieldKind::u8, v + fixed, page);
        add_at(p + "value_type_class", cls, FieldKind::u8, v + fixed + key_type_len, page);
        if (d[0] != format::kTableNormal && d[0] != format::kTableMultimap) return;
        // Byte 9 is root_present; a table without a root has no tree to walk.
        if (d[9] == 0) return;
        Widths widths;
        if (d[42] != 0) widths.key = load_u32(d + 43);
        std::optional<std::uint32_t> value_width;
        if (d[47] != 0) value_width = load_u32(d + 48);
        const bool multimap = d[0] == format::kTableMultimap;
        // In a multimap the tree's values are not the table's values, so the value side stays
        // variable and the width is kept for multimap_value.
        if (!multimap) widths.value = value_width;
        Contents contents = Contents::plain;
        if (multimap) {
            contents = Contents::multimap;
            // Set just before this multimap's tree is walked inside this call, so it holds this
            // table's value width throughout that walk.
            multimap_value_width_ = value_width;
        } else if (system && name == "allocator_state") {
            contents = Contents::allocator_state;
        } else if (system && name == "data_pages_unreachable") {
            contents = Contents::data_freed;
        } else if (system && name == "system_pages_unreachable") {
            contents = Contents::system_freed;
        }
        const std::string tree_path = (system ? "system/" : "user/") + name;
        // The expected root checksum lives inside this leaf, at +18 of the definition.
        root(v + 10, {v + 18, page, -1}, widths, contents, tree_path, system);
    }

    void multimap_value(int page, const std::string& at, std::uint64_t v, std::uint64_t len) {
        if (len < 1) return;
        // Inside a multimap value, the table's values act as keys with zero-width values.
        const Widths widths{multimap_value_width_, 0u};
        // The first byte tells the two forms apart. An inline leaf needs at least its 4-byte head,
        // and its entries add no further fields.
        if (f_[v] == format::kLeafPage && len >= 4) {
            leaf_layout(v, len, page, widths, at + ".inline", [](auto, auto, auto, auto) {});
        } else if (f_[v] == format::kMultimapSubtree && len >= 1 + format::kBtreeHeaderSize) {
            const auto cls = FieldClass::leaf_page;
            add_at(at + ".subtree.root", cls, FieldKind::page_number, v + 1, page);
            add_at(at + ".subtree.checksum", cls, FieldKind::u64, v + 9, page);
            add_at(at + ".subtree.length", cls, FieldKind::u64, v + 25, page, Meaning::length);
            root(v + 1, {v + 9, page, -1}, widths, Contents::plain, at + ".subtree", false);
        }
    }

    // A BtreeBitmap at `b` (`len` bytes): height, level end offsets, each level's length.
    void bitmap(int page, FieldClass cls, const std::string& p, std::uint64_t b,
                std::uint64_t len) {
        if (len < 4) return;
        const std::uint64_t height = load_u32(f_.data() + b);
        add_at(p + ".height", cls, FieldKind::u32, b, page);
        // Heights of 0 or above 8, or a level table that does not fit, stop after the height
        // field.
        if (height == 0 || height > 8 || 4 + 4 * height > len) return;
        // Level data starts after the table; with height 2 it starts at byte 12.
        std::uint64_t start = 4 + 4 * height;
        end_offsets(p + ".level_end", cls, b + 4, height, page);
        for (std::uint64_t i = 0; i < height; ++i) {
            const std::uint64_t end = load_u32(f_.data() + b + 4 + 4 * i);
            // Each level needs at least its 4-byte length and must end inside the bitmap.
            if (end < start + 4 || end > len) return;
            add_at(p + ".level[" + std::to_string(i) + "].len", cls, FieldKind::u32, b + start,
                   page, Meaning::page_count);
            start = end;
        }
    }

    void allocator_row(int page, const std::string& at, std::uint64_t k, std::uint64_t key_len,
                       std::uint64_t v, std::uint64_t len) {
        // Keys are a tag byte followed by a 4-byte region number; other key lengths add no fields.
        if (key_len != 5) return;
        const std::uint8_t tag = f_[k];
        const std::uint8_t* d = f_.data() + v;
        // Tag 5 rows with an 8-byte value are listed as a transaction id, tag 3 rows as a region's
        // allocator, and tag 4 rows as the tracker.
        if (tag == 5 && len == 8) {
            add_at(at + "/transaction_id", FieldClass::allocator_transaction, FieldKind::u64, v,
                   page, Meaning::transaction);
        } else if (tag == 3 && len >= 8) {
            const auto cls = FieldClass::allocator_region;
            const std::string p =
                at + "/region[" + std::to_string(load_u32(f_.data() + k + 1)) + "]";
            add_at(p + ".key_region", cls, FieldKind::u32, k + 1, page);
            add_at(p + ".max_order", cls, FieldKind::u8, v, page);
            // Must follow the max_order add_at directly, because the rewrites attach to the field
            // just appended.
            lower_max_orders(m_.fields.back(), d, len);
            add_at(p + ".len", cls, FieldKind::u32, v + 4, page, Meaning::page_count);
            // A region stores max_order + 1 order bitmaps, each ending at the offset in the table
            // at +8.
            const std::uint64_t orders = std::uint64_t{d[0]} + 1;
            if (8 + 4 * orders > len) return;
            end_offsets(p + ".order_end", cls, v + 8, orders, page);
            std::uint64_t start = 8 + 4 * orders;
            for (std::uint64_t i = 0; i < orders; ++i) {
                const std::uint64_t end = load_u32(d + 8 + 4 * i);
                if (end < start || end > len) return;
                bitmap(page, cls, p + ".order[" + std::to_string(i) + "]", v + start, end - start);
                start = end;
            }
        } else if (tag == 4 && len >= 4) {
            const auto cls = FieldClass::allocator_tracker;
            const std::string p = at + "/tracker";
            add_at(p + ".orders", cls, FieldKind::u32, v, page);
            const std::uint64_t orders = load_u32(d);
            if (orders == 0 || 4 + 4 * orders > len) return;
            std::uint64_t start = 4 + 4 * orders;
            for (std::uint64_t i = 0; i < orders; ++i) {
                add_at(p + ".order_len[" + std::to_string(i) + "]", cls, FieldKind::u32,
                       v + 4 + 4 * i, page);
                const std::uint64_t n = load_u32(d + 4 + 4 * i);
                // start never exceeds len here, so len - start cannot wrap; an order running past
                // the value stops the walk.
                if (n > len - start) return;
                // The bitmaps of the orders are alike: the first two stand for all.
                if (i < 2) bitmap(page, cls, p + ".order[" + std::to_string(i) + "]", v + start, n);
                start += n;
            }
        }
    }

    // A region's allocator as it would be stored with a lower max order: the same length, the
    // bitmaps of the orders kept moved up behind the shorter offset table. The bytes after them
    // stay; nothing reads them.
    void lower_max_orders(Field& field, const std::uint8_t* d, std::uint64_t len) {
        const std::uint64_t max = d[0];
        const std::uint64_t table = 8 + 4 * (max + 1);
        if (max == 0 || table > len) return;
        // Candidates are orders 0, 1 and max - 1; any candidate not below max is skipped.
        for (std::uint64_t k : {std::uint64_t{0}, std::uint64_t{1}, max - 1}) {
            if (k >= max) continue;
            // Dropping max - k table entries moves the kept bitmaps forward by 4 bytes each; with
            // max 3 and k 1, the table shrinks from 24 to 16 bytes and the shift is 8.
            const std::uint64_t shift = 4 * (max - k);
            const std::uint64_t kept_end = load_u32(d + 8 + 4 * k);
            if (kept_end < table || kept_end > len) return;
            // The first 8 bytes are kept, including the length at +4, and byte 0 becomes the new
            // max order.
            Bytes block(d, d + 8);
            block[0] = static_cast<std::uint8_t>(k);
            for (std::uint64_t i = 0; i <= k; ++i) {
                std::uint8_t end[4];
                redb::detail::store_u32(
                    end, static_cast<std::uint32_t>(load_u32(d + 8 + 4 * i) - shift));
                block.insert(block.end(), end, end + 4);
            }
            // Copies the kept orders' bitmaps, which run from the old table's end to order k's
            // end.
            block.insert(block.end(), d + table, d + kept_end);
            field.rewrites.emplace_back("stored with max order " + std::to_string(k),
                                        std::move(block));
        }
    }

    void freed_row(int page, const std::string& at, Contents contents, std::uint64_t k,
                   std::uint64_t key_len, std::uint64_t v, std::uint64_t len) {
        // Keys are two 64-bit values, listed as a transaction id and a pagination number; values
        // start with a 2-byte page count.
        if (key_len != 16 || len < 2) return;
        const auto cls = contents == Contents::data_freed ? FieldClass::data_unreachable
                                                          : FieldClass::system_unreachable;
        const std::string p = at + "/row(" + std::to_string(load_u64(f_.data() + k)) + "," +
                              std::to_string(load_u64(f_.data() + k + 8)) + ")";
        add_at(p + ".transaction_id", cls, FieldKind::u64, k, page, Meaning::transaction);
        add_at(p + ".pagination", cls, FieldKind::u64, k + 8, page);
        add_at(p + ".count", cls, FieldKind::u16, v, page);
        const std::uint64_t n = load_u16(f_.data() + v);
        // Page numbers are listed only as far as both the count and the value length allow.
        for (std::uint64_t i = 0; i < n && 2 + 8 * (i + 1) <= len; ++i)
            add_at(p + ".page[" + std::to_string(i) + "]", cls, FieldKind::page_number,
                   v + 2 + 8 * i, page);
    }

    // The whole file; every offset in the map is relative to its start.
    ByteView f_;
    FileMap m_;
    // Number of header pages per region, taken from the database header and needed by locate.
    std::uint32_t header_pages_ = 0;
    // File offset of each decoded page mapped to its index in m_.pages.
    std::map<std::uint64_t, int> by_offset_;
    // Value width of the multimap table whose tree is being walked.
    std::optional<std::uint32_t> multimap_value_width_;
};

}  // namespace

// Checksum over a page's used part only, from its start to the end that its count and offsets
// claim. When clamped is given, it is set to whether that end had to be cut to the page.
redb::detail::Checksum page_checksum_of(ByteView file, const PageInfo& page, bool* clamped) {
    const ByteView bytes = file.subspan(page.offset, page.size);
    std::uint64_t end = 0;
    const bool whole = used_end(bytes, page.branch, page.key_width, page.value_width, end);
    if (clamped != nullptr) *clamped = !whole;
    return checksum_of(bytes.first(end));
}

// Entry point: a fresh Decoder for every call, so no state carries over between files.
FileMap map_fields(ByteView file) {
    return Decoder(file).run();
}

}  // namespace snv::mutants
