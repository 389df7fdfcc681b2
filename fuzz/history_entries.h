#pragma once

// The history table of a database image, and the check that an append kept it: every entry
// that was there still is (unless the prune had to drop the oldest), and the new text sits
// under the largest old key plus one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "bytes.h"

namespace snv::mutants {

using Entries = std::map<std::uint64_t, std::string>;

// The entries as our own library reads them from a copy of the image; none when it cannot.
std::optional<Entries> read_entries(redb::detail::ByteView image);

enum class EntryProblem { none, lost, wrong_new_entry };

// What is wrong with `after` as the result of appending `text` to `before`; `detail` names the
// first entry concerned. Entries before are only all kept when fewer than the limit were there.
EntryProblem check_entries(const Entries& before, const Entries& after, const std::string& text,
                           std::string* detail);

}  // namespace snv::mutants
