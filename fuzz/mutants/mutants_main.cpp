// The mutant runner: a fixed-seed set of mutants of one base file, each appended to through the
// service's own append path, each outcome checked, the tally printed. See docs/testing.md.
//
//   redb_mutants --base NAME [--oracle TOOL] [--per-class N] [--seed S] [--timeout SECONDS]
//                [--part K/N] [--mutant ID] [--write ID PATH] [--write-base PATH] [--list]
//                [--show N]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "history_entries.h"
#include "mutants/append_child.h"
#include "mutants/interop_tool.h"
#include "mutants/mutant_bases.h"
#include "redb_fields.h"
#include "redb_mutator.h"

namespace snv::mutants {
namespace {

// Indexes failures and the two name arrays, whose orders must match; a new category needs both
// arrays and kCategories changed.
enum Category { sanitizer, hang, changed_on_refusal, unreadable, entries_lost, wrong_new_entry };
constexpr int kCategories = 6;
constexpr std::array<const char*, kCategories> kCategoryNames = {
    "sanitizer report",   "hang",
    "changed on refusal", "unreadable where the real redb keeps it readable",
    "entries lost",       "wrong new entry"};
constexpr std::array<const char*, kCategories> kCategoryShort = {"san",    "hang", "chg",
                                                                 "unread", "lost", "new"};

struct Options {
    std::string base;
    std::string oracle;
    int per_class = 40;
    std::uint64_t seed = 1;
    int timeout = 20;
    int show = 5;
    // -1 means not given; main_of checks a given id against the sample's size.
    long mutant = -1;
    long write_id = -1;
    std::string write_path;
    std::string write_base;
    bool list = false;
    // --part 1/3 runs ids 1, 4, 7 and so on; parse refuses fewer than one part and a part outside
    // 0 to parts - 1.
    int part = 0, parts = 1;  // runs the mutants whose id % parts == part
};

// One per field class and variant; failures is indexed by Category.
struct Tally {
    int mutants = 0, stored = 0, refused = 0;
    std::array<int, kCategories> failures{};
};

struct Failure {
    Category category;
    std::size_t id;
    std::string mutant;
    std::string what;
};

[[noreturn]] void usage() {
    std::cerr << "usage: redb_mutants --base NAME [--oracle TOOL] [--per-class N] [--seed S]\n"
                 "         [--timeout SECONDS] [--part K/N] [--mutant ID] [--write ID PATH]\n"
                 "         [--write-base PATH] [--list] [--show N]\n"
                 "bases:";
    for (const BaseKind& kind : base_kinds()) std::cerr << " " << kind.name;
    std::cerr << "\n";
    // Status 2 marks a bad command line.
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            // A flag at the end without its value shows the usage and exits with 2.
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--base")
            o.base = value();
        else if (a == "--oracle")
            o.oracle = value();
        else if (a == "--per-class")
            o.per_class = std::stoi(value());
        else if (a == "--seed")
            o.seed = std::stoull(value());
        else if (a == "--timeout")
            o.timeout = std::stoi(value());
        else if (a == "--show")
            o.show = std::stoi(value());
        else if (a == "--mutant")
            o.mutant = std::stol(value());
        else if (a == "--write") {
            // --write takes two values, the id and then the path.
            o.write_id = std::stol(value());
            o.write_path = value();
        } else if (a == "--write-base")
            o.write_base = value();
        else if (a == "--list")
            o.list = true;
        else if (a == "--part") {
            const std::string p = value();
            const auto slash = p.find('/');
            if (slash == std::string::npos) usage();
            o.part = std::stoi(p.substr(0, slash));
            o.parts = std::stoi(p.substr(slash + 1));
            if (o.parts < 1 || o.part < 0 || o.part >= o.parts) usage();
        } else
            usage();
    }
    // --base is the one flag always needed.
    if (o.base.empty()) usage();
    return o;
}

// A scratch folder on a tmpfs where there is one, so that the appends' syncs cost nothing.
std::string make_scratch(const std::string& base) {
    // mkdtemp replaces the six X's with a unique suffix and makes the folder; the base name in it
    // tells runs of different bases apart.
    std::string root = "/dev/shm";
    if (access(root.c_str(), W_OK) != 0) root = std::filesystem::temp_directory_path().string();
    std::string pattern = root + "/snv-mutants-" + base + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::cerr << "cannot make a scratch folder under " << root << "\n";
        std::exit(1);
    }
    return pattern;
}

// Holds no single quote, which append_then_check needs since it hands the text to the shell inside
// single quotes; the id makes each mutant's entry its own.
std::string entry_text(std::size_t id) {
    return "{\"time\":\"2026-02-01T00:00:00\",\"kind\":\"executed\",\"action\":\"lock\","
           "\"detail\":\"mutant " +
           std::to_string(id) + "\"}";
}

std::string first_line(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}

// Where a file differs from what it was.
std::string difference(const Bytes& was, const std::optional<Bytes>& now) {
    if (!now) return "the file is gone";
    // Counts differing bytes over the common length only and notes the first; a length change is
    // added separately. Three bytes changed from 4096 in files of equal length give '3 bytes
    // differ, the first at 4096'.
    std::size_t first = 0, count = 0;
    const std::size_t common = std::min(was.size(), now->size());
    for (std::size_t i = 0; i < common; ++i)
        if (was[i] != (*now)[i] && count++ == 0) first = i;
    std::string text = std::to_string(count) + " bytes differ";
    if (count > 0) text += ", the first at " + std::to_string(first);
    if (was.size() != now->size())
        text += ", length " + std::to_string(was.size()) + " -> " + std::to_string(now->size());
    return text;
}

class Runner {
  public:
    // tool_ is built from o_.oracle, which o_ already holds since it is declared first. The runner
    // keeps references to the options, scratch path, base and map, so they must outlive it, as
    // main_of's locals do.
    Runner(const Options& options, const std::string& scratch, const Bytes& base,
           const FileMap& map)
        : o_(options), scratch_(scratch), base_(base), map_(map), tool_(o_.oracle, scratch_) {
        // Every mutant is written to m/history.redb, one at a time.
        std::filesystem::create_directories(scratch_ + "/m");
    }

    // Runs one mutant; returns whether it passed.
    bool run(std::size_t id, const MutantSpec& spec, bool verbose) {
        const Field& field = map_.fields[spec.field];
        const std::string what = o_.base + "#" + std::to_string(id) + " " + describe(map_, spec);
        std::string note;
        const Bytes mutant = make_mutant(base_, map_, spec, &note);
        const std::string folder = scratch_ + "/m";
        const std::string path = folder + "/history.redb";
        // The last mutant's file goes first, so the file holds only this mutant's bytes.
        std::filesystem::remove(path);
        write_file(path, mutant);
        const std::string text = entry_text(id);
        const AppendOutcome outcome =
            run_append(folder, text, o_.timeout, what, o_.oracle.empty(), mutant);
        // Created at zero on first use of this class and variant.
        Tally& t = tally_[{field.cls, spec.variant}];
        ++t.mutants;
        if (verbose) {
            std::cout << "mutant " << what << "\n";
            if (!note.empty()) std::cout << "  note: " << note << "\n";
        }
        // Counts the failure, keeps it for the report and returns false, so each failing branch
        // ends with return fail.
        auto fail = [&](Category c, const std::string& detail) {
            ++t.failures[c];
            failures_.push_back({c, id, what, detail});
            if (verbose) std::cout << "  FAILED: " << kCategoryNames[c] << ": " << detail << "\n";
            return false;
        };
        if (verbose && !outcome.report.empty()) std::cout << outcome.report;
        switch (outcome.kind) {
            case AppendOutcome::crashed:
                return fail(sanitizer, outcome.message);
            case AppendOutcome::hung:
                return fail(hang, outcome.message);
            case AppendOutcome::refused: {
                ++t.refused;
                if (verbose) std::cout << "  refused: " << outcome.message << "\n";
                auto after = read_file(path);
                // A refusal must leave the file exactly as written, byte for byte; a missing or
                // different file fails with where it differs.
                if (!after || *after != mutant)
                    return fail(changed_on_refusal, "refused with \"" + outcome.message + "\"; " +
                                                        difference(mutant, after));
                return true;
            }
            case AppendOutcome::stored:
                break;
        }
        ++t.stored;
        if (verbose) std::cout << "  stored\n";
        // Without the tool, the child's own check is the verdict; a stored append it found no
        // problem with passes.
        if (o_.oracle.empty()) {
            if (outcome.entry_problem == "lost") return fail(entries_lost, outcome.entry_detail);
            if (outcome.entry_problem == "wrong new entry")
                return fail(wrong_new_entry, outcome.entry_detail);
            return true;
        }
        // A result that cannot be read goes to the check as empty bytes.
        const Bytes result = read_file(path).value_or(Bytes{});
        const ToolRun ours = tool_.check(result);
        if (verbose) std::cout << "  real redb's check of our result: " << ours.output;
        // Our result failing the real redb's check fails the mutant only when redb's own append to
        // the same mutant, then its check, both succeed; otherwise the mutant passes.
        if (ours.exit_code != 0) {
            const ToolRun theirs = tool_.append_then_check(mutant, text);
            if (verbose) std::cout << "  real redb's own append, then check: " << theirs.output;
            // first_line keeps only the check's first output line for the report.
            if (theirs.exit_code == 0) return fail(unreadable, first_line(ours.output));
            return true;
        }
        auto before = tool_.dump(mutant);
        // A mutant the real redb cannot dump has nothing to compare against, so it passes.
        if (!before) return true;
        auto after = tool_.dump(result);
        if (!after) return fail(unreadable, "the real redb's dump fails after its check passed");
        std::string detail;
        switch (check_entries(*before, *after, text, &detail)) {
            case EntryProblem::none:
                return true;
            case EntryProblem::lost:
                return fail(entries_lost, detail);
            case EntryProblem::wrong_new_entry:
                return fail(wrong_new_entry, detail);
        }
        return true;
    }

    // Prints a row per class and variant in map order, then a row of totals. For each category
    // with failures, it then lists the first o_.show in run order. Returns 1 when any failure was
    // counted, else 0.
    int report(double seconds) const {
        std::printf("\n%-14s %-8s %6s %6s %6s", "class", "variant", "mut", "stored", "refused");
        for (const char* c : kCategoryShort) std::printf(" %6s", c);
        std::printf("\n");
        Tally total;
        for (const auto& [key, t] : tally_) {
            std::printf("%-14s %-8s %6d %6d %6d", class_name(key.first), variant_name(key.second),
                        t.mutants, t.stored, t.refused);
            for (int f : t.failures) std::printf(" %6d", f);
            std::printf("\n");
            total.mutants += t.mutants;
            total.stored += t.stored;
            total.refused += t.refused;
            for (int c = 0; c < kCategories; ++c) total.failures[c] += t.failures[c];
        }
        std::printf("%-14s %-8s %6d %6d %6d", "all", "", total.mutants, total.stored,
                    total.refused);
        for (int f : total.failures) std::printf(" %6d", f);
        std::printf("\n");
        int failed = 0;
        for (int c = 0; c < kCategories; ++c) {
            if (total.failures[c] == 0) continue;
            failed += total.failures[c];
            std::printf("\n%s: %d (the first %d; rerun one with --mutant ID)\n", kCategoryNames[c],
                        total.failures[c], o_.show);
            int shown = 0;
            for (const Failure& f : failures_) {
                // shown++ counts only this category's failures, so each category lists its own
                // first o_.show.
                if (f.category != c || shown++ >= o_.show) continue;
                std::printf("  %s\n      %s\n", f.mutant.c_str(), f.what.c_str());
            }
        }
        std::printf("\nmutants of %s: %d mutants, %d stored, %d refused, %d failed, in %.0f s%s\n",
                    o_.base.c_str(), total.mutants, total.stored, total.refused, failed, seconds,
                    o_.oracle.empty() ? " (without the interop tool: no verdicts of the real redb, "
                                        "entries read by our own library)"
                                      : "");
        return failed == 0 ? 0 : 1;
    }

  private:
    const Options& o_;
    const std::string& scratch_;
    const Bytes& base_;
    const FileMap& map_;
    InteropTool tool_;
    std::map<std::pair<FieldClass, Variant>, Tally> tally_;
    std::vector<Failure> failures_;
};

int main_of(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const BaseKind* kind = find_base(o.base);
    if (kind == nullptr) usage();
    // A redb-written base without --oracle stops here with 77, before any scratch folder exists.
    if (!kind->fixture.empty() && o.oracle.empty()) {
        std::cout << o.base
                  << " is written by the real redb: it needs the interop tool (--oracle)\n";
        return 77;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::string scratch = make_scratch(o.base);
    std::string error;
    auto base = make_base(*kind, o.oracle, scratch, &error);
    // A base that cannot be made removes the scratch folder and returns 1.
    if (!base) {
        std::cout << "cannot make the base " << o.base << ": " << error << "\n";
        std::filesystem::remove_all(scratch);
        return 1;
    }
    // --write-base writes the base and returns before any mutant is sampled.
    if (!o.write_base.empty()) {
        write_file(o.write_base, *base);
        std::filesystem::remove_all(scratch);
        return 0;
    }
    const FileMap map = map_fields(*base);
    // --list, --write and --mutant pick from this sample by index, so an id means the same mutant
    // only under the same seed and per-class count.
    const std::vector<MutantSpec> specs = sample_mutants(map, o.seed, o.per_class);
    std::array<int, kFieldClasses> fields{};
    // Counts fields per class for the header line.
    for (const Field& f : map.fields) ++fields[static_cast<int>(f.cls)];
    std::cout << "base " << o.base << " (" << kind->about << "): " << base->size() << " bytes, "
              << map.pages.size() << " pages, " << map.fields.size() << " fields;";
    for (int c = 0; c < kFieldClasses; ++c)
        if (fields[c] > 0)
            std::cout << " " << class_name(static_cast<FieldClass>(c)) << " " << fields[c];
    std::cout << "\n";
    for (const std::string& note : map.notes) std::cout << "  decoding: " << note << "\n";
    // A base that already fails the real redb's check is only noted; the run goes on.
    if (!o.oracle.empty()) {
        InteropTool tool(o.oracle, scratch);
        const ToolRun check = tool.check(*base);
        if (check.exit_code != 0)
            std::cout << "  the real redb's check of the base fails: " << check.output;
    }
    Runner runner(o, scratch, *base, map);
    int status = 0;
    // The modes go by this order: --list, then --write, then --mutant, then the full run; only the
    // last two run appends.
    if (o.list) {
        for (std::size_t i = 0; i < specs.size(); ++i)
            std::cout << i << " " << describe(map, specs[i]) << "\n";
    } else if (o.write_id >= 0) {
        if (static_cast<std::size_t>(o.write_id) >= specs.size()) usage();
        std::string note;
        write_file(o.write_path, make_mutant(*base, map, specs[o.write_id], &note));
        std::cout << "wrote " << o.write_path << ": " << describe(map, specs[o.write_id]) << "\n";
        if (!note.empty()) std::cout << "  note: " << note << "\n";
    } else if (o.mutant >= 0) {
        if (static_cast<std::size_t>(o.mutant) >= specs.size()) usage();
        // One mutant runs verbose, with status 0 on a pass and 1 on a failure, and no tally is
        // printed.
        status = runner.run(o.mutant, specs[o.mutant], true) ? 0 : 1;
    } else {
        std::cout << specs.size() << " mutants, seed " << o.seed << ", up to " << o.per_class
                  << " per class";
        if (o.parts > 1)
            std::cout << "; this part runs those whose id % " << o.parts << " is " << o.part;
        std::cout << "\n";
        // Starts at this part's index and steps by the number of parts; passes and failures go to
        // the runner's tally, not to the result here.
        for (std::size_t i = o.part; i < specs.size(); i += o.parts) runner.run(i, specs[i], false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The status comes from report: 1 if any mutant failed.
        status = runner.report(seconds);
    }
    // Removed on each return from here on, whatever the mode.
    std::filesystem::remove_all(scratch);
    return status;
}

}  // namespace
}  // namespace snv::mutants

int main(int argc, char** argv) {
    return snv::mutants::main_of(argc, argv);
}
