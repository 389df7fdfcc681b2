#pragma once

// The valid files the mutants are made from: some written by the real redb through the interop
// tool, some by our own library (in memory, then kept as bytes), each the same on every run.

#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace snv::mutants {

struct BaseKind {
    std::string name;
    std::string fixture;  // the interop tool's fixture kind, empty for our own bases
    std::string about;
};

const std::vector<BaseKind>& base_kinds();
const BaseKind* find_base(const std::string& name);

// The base's bytes; `oracle` is the interop tool (needed for the redb-written bases), `scratch`
// a folder for its files. On failure none, with the reason in `error`.
std::optional<redb::detail::Bytes> make_base(const BaseKind& kind, const std::string& oracle,
                                             const std::string& scratch, std::string* error);

}  // namespace snv::mutants
