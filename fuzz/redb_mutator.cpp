/*
 * Builds mutants of a mapped redb file, one field at a time. choices_for turns a field into an
 * ordered list of new values with duplicates dropped. make_mutant writes one of them into a copy
 * of the file and, for the resealed variant, walks each changed page's recorded parents up to the
 * commit slots, rewriting checksums. sample_mutants groups fields by class and by role and deals
 * choices and variants out of each role in turn. make_mutant and describe both rebuild the list
 * from the map, so a MutantSpec only has meaning against the map it was sampled from.
 */
#include "redb_mutator.h"

#include <algorithm>
#include <map>
#include <set>

#include "format.h"
#include "page_number.h"

namespace snv::mutants {

namespace format = redb::detail::format;
using redb::detail::Checksum;
using redb::detail::checksum_of;
using redb::detail::PageNumber;

const char* variant_name(Variant v) {
    return v == Variant::stale ? "stale" : "resealed";
}

// A field on a page is covered through its page's parents; a super-header field only when a commit
// slot was recorded for it.
bool sealable(const Field& field) {
    return field.page >= 0 || field.slot >= 0;
}

namespace {

// The branch keeps a shift of 64 out of the expression; 2 bytes gives 0xFFFF and 8 gives all ones.
std::uint64_t mask_of(int bytes) {
    return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

std::string hex(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    // The do-while makes 0 come out as "0x0" rather than a bare "0x".
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

// Collects the choices for one field, each value cut to the field's width, so v-1 of 0 in a u16
// field becomes 0xFFFF. The current value and any value seen before are dropped, so the earliest
// place a value is offered is the one it keeps.
class ChoiceList {
  public:
    ChoiceList(std::uint64_t current, std::uint64_t mask) : current_(current), mask_(mask) {}
    void add(std::uint64_t value, std::string why, std::optional<Poke> extra = std::nullopt) {
        value &= mask_;
        // A choice with a second write is kept even when its value repeats, because the extra
        // write makes it a different mutant; its value is not added to seen_.
        if (!extra && (value == current_ || !seen_.insert(value).second)) return;
        list_.push_back({value, std::move(why), extra, {}});
    }
    void add_block(Bytes block, std::string why) {
        // A block has no single value; its first byte is kept so describe has something to show.
        const std::uint64_t first = block.empty() ? 0 : block[0];
        list_.push_back({first, std::move(why), std::nullopt, std::move(block)});
    }
    std::vector<Choice> take() { return std::move(list_); }

  private:
    std::uint64_t current_, mask_;
    std::set<std::uint64_t> seen_;
    std::vector<Choice> list_;
};

// Bit positions of the parts of a stored page number.
struct Part {
    const char* name;
    int shift;
    std::uint64_t mask;
};
// Index and region are both masked with kMaxPageIndex; region starts at bit 20 and order takes the
// 5 bits from 59.
constexpr Part kIndex{"index", 0, format::kMaxPageIndex};
constexpr Part kRegion{"region", 20, format::kMaxPageIndex};
constexpr Part kOrder{"order", 59, 0x1F};

// Clears the part's bits, then puts in the new value cut to the part's mask, leaving the other
// parts as they were; index-1 of index 0 wraps to the mask.
std::uint64_t with_part(std::uint64_t raw, Part part, std::uint64_t value) {
    return (raw & ~(part.mask << part.shift)) | ((value & part.mask) << part.shift);
}

std::uint64_t part_of(std::uint64_t raw, Part part) {
    return (raw >> part.shift) & part.mask;
}

// The values every field gets, the likeliest to matter first.
void small_values(ChoiceList& out, std::uint64_t v) {
    out.add(0, "0");
    out.add(v - 1, "v-1");
    out.add(v + 1, "v+1");
    out.add(1, "1");
}

void large_values(ChoiceList& out, int bytes) {
    const int bits = 8 * bytes;
    out.add(mask_of(bytes), "all ones");
    out.add(std::uint64_t{1} << 31, "2^31");
    // For widths of 4 bytes or less, 2^32 does not fit, so 0 is offered; it is already seen from
    // small_values and gets dropped, as does 2^31 cut to 1 or 2 bytes.
    out.add(bits > 32 ? std::uint64_t{1} << 32 : 0, "2^32");
}

void powers_of_two(ChoiceList& out, int bytes) {
    // Only powers below the width are tried; a u16 gets 2^2, 2^5, 2^7, 2^8, 2^12 and 2^15.
    for (int k : {2, 5, 7, 8, 12, 15, 16, 20, 24, 40, 48, 63})
        if (k < 8 * bytes) out.add(std::uint64_t{1} << k, "2^" + std::to_string(k));
}

// Another field of the same width, picked by the field's index so that the list is fixed.
void other_field(ChoiceList& out, const FileMap& map, std::size_t index) {
    const Field& field = map.fields[index];
    const std::size_t n = map.fields.size();
    // Visits fields at a stride fixed by the index, at most 4095 of them, and takes the first one
    // of the same width with a different value; with none found nothing is added.
    for (std::size_t step = 1; step < n && step < 4096; ++step) {
        const Field& other = map.fields[(index * 7919 + step * 104729) % n];
        if (&other != &field && width_bytes(other.kind) == width_bytes(field.kind) &&
            other.value != field.value) {
            out.add(other.value, "value of " + other.path);
            return;
        }
    }
}

// The first page past the end of the file.
std::uint64_t page_past_file(const FileMap& map) {
    // Counts the file's pages less the first one, then splits that count into region and index.
    // With 10 pages of 4096 bytes and 4 pages per region: 9 pages, region 2, index 1. A region
    // size of 0 is treated as 1 so the division holds.
    const std::uint64_t file_pages = (map.file_size - map.page_size) / map.page_size;
    const std::uint64_t region_pages = std::max<std::uint32_t>(map.region_pages, 1);
    return PageNumber{static_cast<std::uint32_t>(file_pages / region_pages),
                      static_cast<std::uint32_t>(file_pages % region_pages), 0}
        .encode();
}

// The parts are changed in an interleaved order, each with the other two parts kept, because
// sample_mutants takes choices from the front of the list.
void page_number_parts(ChoiceList& out, const FileMap& map, std::uint64_t raw) {
    const std::uint64_t index = part_of(raw, kIndex), region = part_of(raw, kRegion),
                        order = part_of(raw, kOrder);
    const auto set = [&](Part part, std::uint64_t value) {
        out.add(with_part(raw, part, value),
                std::string(part.name) + "=" + std::to_string(value & part.mask));
    };
    set(kOrder, 0);
    set(kIndex, index + 1);
    set(kIndex, index - 1);
    set(kOrder, order + 1);
    out.add(page_past_file(map), "page past the file");
    set(kIndex, map.region_pages);
    set(kRegion, map.regions);
    set(kOrder, order - 1);
    set(kRegion, region + 1);
    set(kIndex, 0);
    set(kOrder, 21);
    set(kRegion, region - 1);
    set(kOrder, 1);
    set(kIndex, 1);
    set(kRegion, 0);
    set(kOrder, 20);
    set(kIndex, format::kMaxPageIndex);
    set(kRegion, format::kMaxPageIndex);
    set(kOrder, 31);
    set(kRegion, 1);
}

}  // namespace

// Order of the list: whole-block rewrites, page-number parts, what the meaning puts first, the
// small values, what the meaning adds, large values, another field's value, then powers of two for
// fields that are not page numbers.
std::vector<Choice> choices_for(const FileMap& map, std::size_t index) {
    const Field& field = map.fields[index];
    const int bytes = width_bytes(field.kind);
    const std::uint64_t v = field.value;
    ChoiceList out(v, mask_of(bytes));
    for (const auto& [why, block] : field.rewrites) out.add_block(block, why);
    if (field.kind == FieldKind::page_number) page_number_parts(out, map, v);
    // What the field's meaning makes likeliest to matter comes first.
    if (field.meaning == Meaning::length) {
        out.add(std::uint64_t{1} << 31, "2^31");
        out.add(v + 1, "v+1");
        out.add(mask_of(bytes), "all ones");
    }
    if (field.meaning == Meaning::transaction) {
        out.add(v + 1, "v+1");
        out.add(v - 1, "v-1");
    }
    small_values(out, v);
    // The same page count as page_past_file, here as a plain number of pages.
    const std::uint64_t file_pages = (map.file_size - map.page_size) / map.page_size;
    switch (field.meaning) {
        case Meaning::plain:
        case Meaning::length:
        case Meaning::transaction:
            break;
        case Meaning::page_count:
            out.add(file_pages + 1, "one page past the file");
            out.add(std::uint64_t{map.region_pages} + 1, "one page past the region");
            out.add(map.region_pages, "a whole region");
            break;
        case Meaning::count:
            out.add(field.limit, "more than the page holds");
            out.add(0xFFFF, "all ones");
            break;
        case Meaning::end_offset: {
            if (field.next) {
                // This end after the next one: the next decreases.
                out.add(field.next_value + 1, "past the next end");
                // Swaps the two end offsets: this field takes the next one's value and the next,
                // written as 4 bytes, takes this field's value.
                out.add(field.next_value, "swapped with the next", Poke{*field.next, 4, v});
            }
            // A field in the super header has no page, so the page-size values are skipped for it.
            const std::uint64_t page_size = field.page >= 0 ? map.pages[field.page].size : 0;
            if (page_size != 0) {
                out.add(page_size + 1, "past the page");
                out.add(page_size, "the page's end");
            }
            break;
        }
        case Meaning::child: {
            const PageInfo& page = map.pages[field.page];
            out.add(page.number, "its own page");
            // Ancestors are nearest first; at most the three closest are offered.
            for (std::size_t i = 0; i < page.ancestors.size() && i < 3; ++i)
                out.add(page.ancestors[i], "ancestor " + std::to_string(i + 1) + " up");
            break;
        }
    }
    large_values(out, bytes);
    other_field(out, map, index);
    if (field.kind != FieldKind::page_number) powers_of_two(out, bytes);
    return out.take();
}

namespace {

// Seals the page again, and every page and slot above it whose recorded checksum changes.
void reseal(Bytes& bytes, const FileMap& map, int first_page, int slot, std::string* note) {
    std::set<int> slots;
    if (slot >= 0) slots.insert(slot);
    std::vector<int> work;
    if (first_page >= 0) work.push_back(first_page);
    bool clamped_any = false;
    for (std::size_t steps = 0; !work.empty() && steps < 100000; ++steps) {
        const int p = work.back();
        work.pop_back();
        bool clamped = false;
        const Checksum sum = page_checksum_of(bytes, map.pages[p], &clamped);
        clamped_any = clamped_any || clamped;
        for (const ChecksumRef& ref : map.pages[p].parents) {
            // Nothing was written here, so nothing above this reference can have changed through
            // it.
            if (Checksum::load(bytes.data() + ref.offset) == sum) continue;
            sum.store(bytes.data() + ref.offset);
            if (ref.page >= 0)
                work.push_back(ref.page);
            else
                slots.insert(ref.slot);
        }
    }
    for (int s : slots) {
        // Each slot's checksum covers the slot's bytes from its start up to where the checksum
        // itself is kept.
        std::uint8_t* p = bytes.data() + format::kSlot0Offset + format::kSlotSize * s;
        checksum_of(ByteView(p, format::kSlotChecksumOffset))
            .store(p + format::kSlotChecksumOffset);
    }
    if (clamped_any && note != nullptr)
        *note =
            "the changed page no longer parses: sealed over its claimed bytes, clamped to the page";
}

}  // namespace

// The choices are rebuilt from the map; at() throws when spec.choice is past the list. The stale
// variant leaves every checksum as the base file had it.
Bytes make_mutant(ByteView base, const FileMap& map, const MutantSpec& spec, std::string* note) {
    Bytes bytes(base.begin(), base.end());
    const Field& field = map.fields[spec.field];
    const auto choices = choices_for(map, spec.field);
    const Choice& choice = choices.at(spec.choice);
    if (choice.block.empty())
        store_le(bytes.data() + field.offset, width_bytes(field.kind), choice.value);
    else
        std::copy(choice.block.begin(), choice.block.end(), bytes.begin() + field.offset);
    if (choice.extra)
        store_le(bytes.data() + choice.extra->offset, choice.extra->bytes, choice.extra->value);
    if (spec.variant == Variant::resealed) reseal(bytes, map, field.page, field.slot, note);
    return bytes;
}

namespace {

// What a field is, whichever page or row it sits in: its path without page numbers and
// indexes, so that the value_end of every leaf of a tree is one role.
std::string role_of(const std::string& path) {
    std::string role;
    int inside = 0;  // brackets or parentheses
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '@') {
            // A page name, r<region>.<index>/<order>: its order stays, as pages of other orders
            // are other cases.
            i = path.find('/', i);
            // A page name without '/' ends the role there.
            if (i == std::string::npos) break;
            continue;
        }
        if (c == '[' || c == '(') ++inside;
        if (inside == 0) role += c;
        if ((c == ']' || c == ')') && inside > 0) --inside;
    }
    // The system tables' definitions are alike: one role per field for all of them.
    const auto system = role.find("system0/");
    const auto def = role.find(".def.");
    if (system != std::string::npos && def != std::string::npos && def > system)
        role.replace(system + 8, def - system - 8, "*");
    return role;
}

}  // namespace

std::vector<MutantSpec> sample_mutants(const FileMap& map, std::uint64_t seed, int per_class) {
    // Per class, its roles; per role, its fields in a seeded order.
    std::vector<std::map<std::string, std::vector<std::size_t>>> roles(kFieldClasses);
    for (std::size_t i = 0; i < map.fields.size(); ++i)
        roles[static_cast<int>(map.fields[i].cls)][role_of(map.fields[i].path)].push_back(i);
    std::vector<MutantSpec> out;
    for (int c = 0; c < kFieldClasses; ++c) {
        if (roles[c].empty()) continue;
        // Each class has its own generator, so a class's sample does not change with how many
        // fields other classes have.
        Rng rng{seed * 1000003 + static_cast<std::uint64_t>(c)};
        // A role's mutants, the likeliest values first: the k-th takes choice k / 2 in
        // variant k % 2, of the next of the role's fields in turn.
        struct Cursor {
            std::vector<std::size_t> fields;
            std::size_t k = 0;
            bool done = false;
        };
        std::vector<Cursor> cursors;
        for (auto& [role, fields] : roles[c]) {
            Cursor cursor{fields};
            // A Fisher-Yates shuffle of the role's fields.
            for (std::size_t i = cursor.fields.size(); i > 1; --i)
                std::swap(cursor.fields[i - 1], cursor.fields[rng.below(i)]);
            cursors.push_back(std::move(cursor));
        }
        // Every role gets its first values even where that passes the quota.
        const std::size_t quota = std::max<std::size_t>(
            per_class, std::min<std::size_t>(3 * per_class, 3 * cursors.size()));
        std::size_t made = 0;
        for (bool any = true; any && made < quota;) {
            any = false;
            // One mutant per role per pass, so roles take turns until the quota is met or every
            // role is done.
            for (Cursor& cursor : cursors) {
                if (cursor.done || made >= quota) continue;
                const std::size_t f = cursor.fields[cursor.k % cursor.fields.size()];
                const bool both = sealable(map.fields[f]);
                // For a role of one sealable field: k 0 takes choice 0 resealed, k 1 choice 0
                // stale, k 2 choice 1 resealed; a field no checksum covers only gets stale
                // mutants, one per choice.
                const std::size_t choice = both ? cursor.k / 2 : cursor.k;
                const std::size_t n = choices_for(map, f).size();
                // The role's first field has the longest list in practice; past it, it is done.
                if (choice >= n) {
                    cursor.done = true;
                    continue;
                }
                const Variant variant =
                    both && cursor.k % 2 == 0 ? Variant::resealed : Variant::stale;
                out.push_back({f, choice, variant});
                ++cursor.k;
                ++made;
                any = true;
            }
        }
    }
    return out;
}

std::string describe(const FileMap& map, const MutantSpec& spec) {
    const Field& field = map.fields[spec.field];
    const auto choices = choices_for(map, spec.field);
    const Choice& choice = choices.at(spec.choice);
    // For a block the new value shown is its first byte; for a swap only this field's new value is
    // shown.
    std::string text = field.path + " [" + class_name(field.cls) + "] at " +
                       std::to_string(field.offset) + ": " + hex(field.value) + " -> " +
                       hex(choice.value) + " (" + choice.why + "), " + variant_name(spec.variant);
    return text;
}

}  // namespace snv::mutants
