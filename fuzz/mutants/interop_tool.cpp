/*
 * Runs the interop tool as a shell command through popen on a copy of the image in the scratch
 * folder, collecting its merged output and exit code. dump turns the tool's listing of the history
 * table into Entries.
 */
#include "mutants/interop_tool.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace snv::mutants {

bool write_file(const std::string& path, redb::detail::ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // True only when the file opened and the whole write went through.
    return static_cast<bool>(out);
}

std::optional<redb::detail::Bytes> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return redb::detail::Bytes(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
}

std::string InteropTool::copy(redb::detail::ByteView image) {
    const std::string path = scratch_ + "/oracle-copy.redb";
    // Each call overwrites the same oracle-copy.redb.
    write_file(path, image);
    return path;
}

ToolRun InteropTool::run(const std::string& args) {
    ToolRun r;
    // The tool's path is single-quoted for the shell and its standard error merged in; args bring
    // their own quoting.
    FILE* pipe = popen(("'" + path_ + "' " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return r;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
    const int status = pclose(pipe);
    // A run ended by a signal, or a popen that failed, leaves -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ToolRun InteropTool::check(redb::detail::ByteView image) {
    return run("check --allow-repair '" + copy(image) + "'");
}

std::optional<Entries> InteropTool::dump(redb::detail::ByteView image) {
    const ToolRun r = run("dump '" + copy(image) + "'");
    if (r.exit_code != 0) return std::nullopt;
    Entries out;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        // "# history: N entries": the count the table records.
        if (line.starts_with("# history: "))
            out.recorded = std::strtoull(line.c_str() + 11, nullptr, 10);
        if (line.starts_with("#")) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        // A value with a line break of its own leaves lines that are not entries.
        const std::string key = line.substr(0, tab);
        // A key that is not all digits is skipped, and one past the uint64 range is dropped by the
        // catch.
        if (key.empty() || key.find_first_not_of("0123456789") != std::string::npos) continue;
        try {
            out.add(std::stoull(key), line.substr(tab + 1));
        } catch (const std::out_of_range&) {
        }
    }
    return out;
}

ToolRun InteropTool::append_then_check(redb::detail::ByteView image, const std::string& text) {
    const std::string path = copy(image);
    // The texts the runner appends hold no quote.
    ToolRun appended = run("append '" + path + "' '" + text + "'");
    if (appended.exit_code != 0) return appended;
    return run("check --allow-repair '" + path + "'");
}

}  // namespace snv::mutants
