#pragma once

// The real redb's verdicts, through the interop tool (tools/redb-interop): each command runs
// on a copy of the bytes, since redb may repair what it opens.

#include <optional>
#include <string>

#include "bytes.h"
#include "history_entries.h"

namespace snv::mutants {

struct ToolRun {
    int exit_code = -1;
    std::string output;  // standard output and error
};

class InteropTool {
  public:
    // `scratch`: a folder for the copies.
    InteropTool(std::string path, std::string scratch)
        : path_(std::move(path)), scratch_(std::move(scratch)) {}

    // `check --allow-repair`: redb opens it, checks its integrity and reads every table.
    ToolRun check(redb::detail::ByteView image);
    // The history table as redb lists it; none when redb cannot read it.
    std::optional<Entries> dump(redb::detail::ByteView image);
    // redb's own append of `text` to a copy, then `check --allow-repair` of what it left: the
    // check's run, or the append's when that failed.
    ToolRun append_then_check(redb::detail::ByteView image, const std::string& text);

  private:
    std::string copy(redb::detail::ByteView image);
    ToolRun run(const std::string& args);

    std::string path_;
    std::string scratch_;
};

bool write_file(const std::string& path, redb::detail::ByteView bytes);
std::optional<redb::detail::Bytes> read_file(const std::string& path);

}  // namespace snv::mutants
