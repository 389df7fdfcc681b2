#pragma once

// Mutants of a valid redb file: one stored field changed, with its checksums left stale or
// sealed again bottom-up to the commit slot, as a careful attacker would.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "redb_fields.h"

namespace snv::mutants {

// One more write that a change needs (the other half of a swap).
struct Poke {
    std::uint64_t offset = 0;
    int bytes = 0;
    std::uint64_t value = 0;
};

// A new value for a field, and why it is worth trying.
struct Choice {
    std::uint64_t value = 0;
    std::string why;
    std::optional<Poke> extra;
    Bytes block;  // when not empty: written at the field's offset in place of the value
};

// The values tried for a field: 0, 1, its value +-1, a spread of powers of two, 2^31, 2^32 and
// all ones (cut to its width), pages just past the file or the region, another field's value of
// the same width, and for page numbers each part on its own; then what its meaning adds (a
// child pointing at its own page or an ancestor, a count beyond the page, end offsets out of
// order). Never the current value; the same map and field always give the same list.
std::vector<Choice> choices_for(const FileMap& map, std::size_t field);

enum class Variant { stale, resealed };
const char* variant_name(Variant v);

// Whether any checksum covers the field, so that sealing again means something.
bool sealable(const Field& field);

struct MutantSpec {
    std::size_t field = 0;
    std::size_t choice = 0;
    Variant variant = Variant::stale;
};

// The mutant's bytes. With `resealed`, every checksum above the changed page is recomputed from
// the new bytes: the page's own (where its parent records it), its parent's, up to the commit
// slot's. A page that no longer parses is sealed over the bytes its count and offsets claim,
// clamped to the page, and `note` says so.
Bytes make_mutant(ByteView base, const FileMap& map, const MutantSpec& spec, std::string* note);

// A fixed-seed choice of mutants, every class of field covered: up to `per_class` of each
// class, spread over its fields, values and both variants.
std::vector<MutantSpec> sample_mutants(const FileMap& map, std::uint64_t seed, int per_class);

// One line that tells the mutant: field path, class, offset, old -> new value, why, variant.
std::string describe(const FileMap& map, const MutantSpec& spec);

// A small deterministic generator (splitmix64), the same on every platform.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
};

}  // namespace snv::mutants
