#include "redb_mutator.h"

#include <algorithm>
#include <set>
#include <tuple>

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

bool sealable(const Field& field) {
    return field.page >= 0 || field.slot >= 0;
}

namespace {

std::uint64_t mask_of(int bytes) {
    return bytes >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * bytes)) - 1;
}

std::string hex(std::uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v & 15]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

class ChoiceList {
  public:
    ChoiceList(std::uint64_t current, std::uint64_t mask) : current_(current), mask_(mask) {}
    void add(std::uint64_t value, std::string why, std::optional<Poke> extra = std::nullopt) {
        value &= mask_;
        if (!extra && (value == current_ || !seen_.insert(value).second)) return;
        list_.push_back({value, std::move(why), extra});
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
constexpr Part kIndex{"index", 0, format::kMaxPageIndex};
constexpr Part kRegion{"region", 20, format::kMaxPageIndex};
constexpr Part kOrder{"order", 59, 0x1F};

std::uint64_t with_part(std::uint64_t raw, Part part, std::uint64_t value) {
    return (raw & ~(part.mask << part.shift)) | ((value & part.mask) << part.shift);
}

std::uint64_t part_of(std::uint64_t raw, Part part) {
    return (raw >> part.shift) & part.mask;
}

void generic(ChoiceList& out, std::uint64_t v, int bytes) {
    out.add(0, "0");
    out.add(1, "1");
    out.add(v - 1, "v-1");
    out.add(v + 1, "v+1");
    const int bits = 8 * bytes;
    for (int k : {2, 5, 7, 8, 12, 15, 16, 20, 24, 31, 32, 40, 48, 63})
        if (k < bits) out.add(std::uint64_t{1} << k, "2^" + std::to_string(k));
    out.add(std::uint64_t{1} << 31, "2^31");
    out.add(bits > 32 ? std::uint64_t{1} << 32 : 0, "2^32");
    out.add(mask_of(bytes), "all ones");
}

// Another field of the same width, picked by the field's index so that the list is fixed.
void other_field(ChoiceList& out, const FileMap& map, std::size_t index) {
    const Field& field = map.fields[index];
    const std::size_t n = map.fields.size();
    for (std::size_t step = 1; step < n && step < 4096; ++step) {
        const Field& other = map.fields[(index * 7919 + step * 104729) % n];
        if (&other != &field && width_bytes(other.kind) == width_bytes(field.kind) &&
            other.value != field.value) {
            out.add(other.value, "value of " + other.path);
            return;
        }
    }
}

void page_number_parts(ChoiceList& out, const FileMap& map, std::uint64_t raw) {
    const std::uint64_t index = part_of(raw, kIndex), region = part_of(raw, kRegion),
                        order = part_of(raw, kOrder);
    for (std::uint64_t i : {std::uint64_t{0}, std::uint64_t{1}, index - 1, index + 1,
                            std::uint64_t{map.region_pages}, std::uint64_t{format::kMaxPageIndex}})
        out.add(with_part(raw, kIndex, i), "index=" + std::to_string(i & kIndex.mask));
    for (std::uint64_t r : {std::uint64_t{0}, std::uint64_t{1}, region - 1, region + 1,
                            std::uint64_t{map.regions}, std::uint64_t{format::kMaxPageIndex}})
        out.add(with_part(raw, kRegion, r), "region=" + std::to_string(r & kRegion.mask));
    for (std::uint64_t o : {std::uint64_t{0}, std::uint64_t{1}, order - 1, order + 1,
                            std::uint64_t{20}, std::uint64_t{21}, std::uint64_t{31}})
        out.add(with_part(raw, kOrder, o), "order=" + std::to_string(o & kOrder.mask));
    // The first page past the end of the file.
    const std::uint64_t file_pages = (map.file_size - map.page_size) / map.page_size;
    const std::uint64_t past = file_pages % std::max<std::uint32_t>(map.region_pages, 1);
    const std::uint64_t past_region = file_pages / std::max<std::uint32_t>(map.region_pages, 1);
    out.add(PageNumber{static_cast<std::uint32_t>(past_region), static_cast<std::uint32_t>(past), 0}
                .encode(),
            "page past the file");
}

}  // namespace

std::vector<Choice> choices_for(const FileMap& map, std::size_t index) {
    const Field& field = map.fields[index];
    const int bytes = width_bytes(field.kind);
    const std::uint64_t v = field.value;
    ChoiceList out(v, mask_of(bytes));
    if (field.kind == FieldKind::page_number) {
        page_number_parts(out, map, v);
        out.add(0, "0");
        out.add(~std::uint64_t{0}, "all ones");
    } else {
        generic(out, v, bytes);
    }
    const std::uint64_t file_pages = (map.file_size - map.page_size) / map.page_size;
    switch (field.meaning) {
        case Meaning::plain:
            break;
        case Meaning::page_count:
            out.add(file_pages + 1, "one page past the file");
            out.add(std::uint64_t{map.region_pages} + 1, "one page past the region");
            out.add(map.region_pages, "a whole region");
            break;
        case Meaning::count:
            out.add(field.limit, "more than the page holds");
            out.add(field.limit + 1, "more than the page holds +1");
            break;
        case Meaning::end_offset: {
            const std::uint64_t page_size = field.page >= 0 ? map.pages[field.page].size : 0;
            if (page_size != 0) {
                out.add(page_size, "the page's end");
                out.add(page_size + 1, "past the page");
            }
            if (field.next) {
                const std::uint64_t next = field.next_value;
                // This end after the next one: the next decreases.
                out.add(next + 1, "past the next end");
                out.add(next, "swapped with the next", Poke{*field.next, 4, v});
            }
            break;
        }
        case Meaning::child: {
            const PageInfo& page = map.pages[field.page];
            out.add(page.number, "its own page");
            for (std::size_t i = 0; i < page.ancestors.size() && i < 3; ++i)
                out.add(page.ancestors[i], "ancestor " + std::to_string(i + 1) + " up");
            break;
        }
    }
    other_field(out, map, index);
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
            if (Checksum::load(bytes.data() + ref.offset) == sum) continue;
            sum.store(bytes.data() + ref.offset);
            if (ref.page >= 0)
                work.push_back(ref.page);
            else
                slots.insert(ref.slot);
        }
    }
    for (int s : slots) {
        std::uint8_t* p = bytes.data() + format::kSlot0Offset + format::kSlotSize * s;
        checksum_of(ByteView(p, format::kSlotChecksumOffset)).store(p + format::kSlotChecksumOffset);
    }
    if (clamped_any && note != nullptr)
        *note = "the changed page no longer parses: sealed over its claimed bytes, clamped to the page";
}

}  // namespace

Bytes make_mutant(ByteView base, const FileMap& map, const MutantSpec& spec, std::string* note) {
    Bytes bytes(base.begin(), base.end());
    const Field& field = map.fields[spec.field];
    const auto choices = choices_for(map, spec.field);
    const Choice& choice = choices.at(spec.choice);
    store_le(bytes.data() + field.offset, width_bytes(field.kind), choice.value);
    if (choice.extra) store_le(bytes.data() + choice.extra->offset, choice.extra->bytes, choice.extra->value);
    if (spec.variant == Variant::resealed) reseal(bytes, map, field.page, field.slot, note);
    return bytes;
}

std::vector<MutantSpec> sample_mutants(const FileMap& map, std::uint64_t seed, int per_class) {
    std::vector<std::vector<std::size_t>> by_class(kFieldClasses);
    for (std::size_t i = 0; i < map.fields.size(); ++i)
        by_class[static_cast<int>(map.fields[i].cls)].push_back(i);
    std::vector<MutantSpec> out;
    for (int c = 0; c < kFieldClasses; ++c) {
        const auto& fields = by_class[c];
        if (fields.empty()) continue;
        Rng rng{seed * 1000003 + static_cast<std::uint64_t>(c)};
        std::set<std::tuple<std::size_t, std::size_t, int>> taken;
        int made = 0;
        // A class with few fields gets every one of its mutants; a large one a spread.
        for (int attempt = 0; made < per_class && attempt < per_class * 20; ++attempt) {
            const std::size_t f = fields[rng.below(fields.size())];
            const std::size_t n = choices_for(map, f).size();
            if (n == 0) continue;
            const std::size_t choice = rng.below(n);
            const bool both = sealable(map.fields[f]);
            const Variant variant =
                both && rng.below(2) == 1 ? Variant::resealed : Variant::stale;
            if (!taken.insert(std::make_tuple(f, choice, static_cast<int>(variant))).second) continue;
            out.push_back({f, choice, variant});
            ++made;
        }
    }
    return out;
}

std::string describe(const FileMap& map, const MutantSpec& spec) {
    const Field& field = map.fields[spec.field];
    const auto choices = choices_for(map, spec.field);
    const Choice& choice = choices.at(spec.choice);
    std::string text = field.path + " [" + class_name(field.cls) + "] at " +
                       std::to_string(field.offset) + ": " + hex(field.value) + " -> " +
                       hex(choice.value) + " (" + choice.why + "), " + variant_name(spec.variant);
    return text;
}

}  // namespace snv::mutants
