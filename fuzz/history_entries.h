#pragma once

// The history table of a database image, and the check that an append kept it: every entry
// that was there still is (unless the prune had to drop the oldest), and the new text sits
// under the last old key plus one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bytes.h"

namespace snv::mutants {

struct Entries {
    std::map<std::uint64_t, std::string> by_key;
    // The key listed last: the largest as the table's tree orders it, which an append goes by
    // (a damaged tree need not list its keys rising).
    std::optional<std::uint64_t> last;
    // The count the table records, by which it is full or not.
    std::uint64_t recorded = 0;

    void add(std::uint64_t key, std::string value) {
        by_key[key] = std::move(value);
        last = key;
    }
};

// The entries as our own library reads them from a copy of the image; none when it cannot.
std::optional<Entries> read_entries(redb::detail::ByteView image);

enum class EntryProblem { none, lost, wrong_new_entry };

// What is wrong with `after` as the result of appending `text` to `before`; `detail` names the
// first entry concerned. Entries before are only all kept when the table was not full: fewer
// than the limit were there, and fewer were recorded (the prune goes by the record).
EntryProblem check_entries(const Entries& before, const Entries& after, const std::string& text,
                           std::string* detail);

}  // namespace snv::mutants
