#pragma once

// The service's own append (HistoryLog::append_history_text over the real file system and
// redb::open_file_backend) on history.redb in a folder, run in a child process so that a
// sanitizer report or a hang ends only that child: the runner records it and goes on.

#include <string>

#include "bytes.h"

namespace snv::mutants {

struct AppendOutcome {
    enum Kind { stored, refused, crashed, hung } kind = crashed;
    std::string message;  // the append's error, or the report's summary and top frames
    std::string report;   // what the child wrote to standard error
    // With own checks (no interop tool): what our library reads before and after.
    std::string entry_problem;  // "lost" or "wrong new entry", empty when none
    std::string entry_detail;
};

// Appends `text` to `folder`/history.redb. A child that runs longer than `timeout_seconds`
// prints its stack and is ended. `label` names the mutant in every report the child prints.
// With `own_checks`, the child also reads `image` (the file as it was) and the result with our
// own library and checks that every entry was kept.
AppendOutcome run_append(const std::string& folder, const std::string& text, int timeout_seconds,
                         const std::string& label, bool own_checks, redb::detail::ByteView image);

}  // namespace snv::mutants
