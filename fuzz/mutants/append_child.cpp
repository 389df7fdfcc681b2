/*
 * Runs one append of the service's history log in a forked child over the real file system, so
 * that a sanitizer abort, a crash or a hang ends only the child. The child sends standard error to
 * child.err, arms an alarm, appends, may check the entries with our library, writes its result
 * lines to a pipe and exits with kDone. The parent reads the pipe up to a deadline and reaps the
 * child. It then builds an AppendOutcome from the exit status, those lines and child.err.
 */
#include "mutants/append_child.h"

#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include "history/history_log.h"
#include "history_entries.h"
#include "mutants/interop_tool.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/file_system.h"
#include "os/path.h"
#include "paths/data_dir.h"
#include "redb/storage_backend.h"

// From the sanitizer runtimes, when the build has them.
extern "C" {
// Weak, so each is null when no sanitizer runtime is linked; every use checks for that first.
__attribute__((weak)) void __sanitizer_print_stack_trace();
__attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());
}

namespace snv::mutants {

namespace {

constexpr int kDone = 70;  // the child ran the append to its end, stored or refused
constexpr int kHung = 71;

// A plain buffer, filled by run_append before the fork, that the death callback and the alarm
// handler print with write alone.
char g_label[1024];

void write_err(const char* text) {
    ssize_t ignored = write(2, text, std::strlen(text));
    (void)ignored;
}

void say_label(const char* what) {
    write_err(what);
    write_err(g_label);
    write_err("\n");
}

void on_death() {
    say_label("mutant that broke the library: ");
}

// Runs as the SIGALRM handler: prints the label and a stack, then exits with kHung so the parent
// can tell a hang from a crash by the status.
void on_alarm(int) {
    say_label("hang: the append did not end in time; mutant: ");
    if (__sanitizer_print_stack_trace != nullptr) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        backtrace_symbols_fd(frames, backtrace(frames, 64), 2);
    }
    _exit(kHung);
}

// The error line of a sanitizer report and its first frames in our code.
std::string summarize(const std::string& report) {
    std::istringstream in(report);
    std::string line, headline, frames;
    int kept = 0;
    // Keeps the first line that reads as an error, a runtime error or the alarm's hang line. After
    // it, keeps up to five frame lines that hold '#' and ' in ', leaving out frames from the
    // sanitizer itself, libc and system headers.
    while (std::getline(in, line)) {
        if (headline.empty() &&
            (line.find("ERROR: ") != std::string::npos ||
             line.find("runtime error:") != std::string::npos || line.starts_with("hang:")))
            headline = line;
        const auto hash = line.find('#');
        const auto in_at = line.find(" in ");
        if (!headline.empty() && hash != std::string::npos && in_at != std::string::npos &&
            kept < 5 && line.find("sanitizer") == std::string::npos &&
            line.find("libc.so") == std::string::npos &&
            line.find("/usr/include/") == std::string::npos) {
            // The +4 steps past ' in ', keeping the function and its place.
            frames += "\n      " + line.substr(in_at + 4);
            ++kept;
        }
    }
    if (headline.empty()) headline = "the child ended without a report";
    return headline + frames;
}

[[noreturn]] void child(int out_fd, const std::string& folder, const std::string& text,
                        int timeout_seconds, bool own_checks, redb::detail::ByteView image) {
    // Truncated on each run, so child.err holds only this child's report; if it cannot be opened,
    // standard error stays as inherited.
    const int err = open((folder + "/child.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_death);
    signal(SIGALRM, on_alarm);
    alarm(static_cast<unsigned>(timeout_seconds));

    os::FileSystem& files = os::real_file_system();
    paths::DataDir data_dir(os::real_environment(), files);
    history::HistoryLog log(os::real_clock(), files, data_dir, redb::open_file_backend);
    const std::string path = folder + "/history.redb";
    auto status = log.append_history_text(os::to_native(path), text);
    std::string result = status ? "stored\n" : "refused\t" + status.error().to_string() + "\n";
    if (own_checks && status) {
        auto before = read_entries(image);
        const auto now = read_file(path);
        auto after = now ? read_entries(*now) : std::nullopt;
        std::string detail;
        // Our library reading the image but not the result counts as lost entries; an image it
        // could not read before is not checked.
        if (before && !after) {
            result += "entries\tlost\tour library cannot read the result\n";
        } else if (before && after) {
            const EntryProblem problem = check_entries(*before, *after, text, &detail);
            if (problem == EntryProblem::lost) result += "entries\tlost\t" + detail + "\n";
            if (problem == EntryProblem::wrong_new_entry)
                result += "entries\twrong new entry\t" + detail + "\n";
        }
    }
    const char* p = result.data();
    std::size_t left = result.size();
    while (left > 0) {
        const ssize_t n = write(out_fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(kDone);
}

}  // namespace

AppendOutcome run_append(const std::string& folder, const std::string& text, int timeout_seconds,
                         const std::string& label, bool own_checks, redb::detail::ByteView image) {
    std::snprintf(g_label, sizeof g_label, "%s", label.c_str());
    int fds[2];
    AppendOutcome outcome;
    if (pipe(fds) != 0) {
        outcome.message = "pipe failed";
        return outcome;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child(fds[1], folder, text, timeout_seconds, own_checks, image);
    }
    // With the parent's write end closed, read returns 0 once the child's end closes.
    close(fds[1]);
    std::string out;
    // The child's own alarm ends a hang; this bound only catches a child that hangs even so.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds + 15);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        // Nothing by the deadline, or a failing poll, kills the child; waitpid then reaps it
        // below.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (const auto report = read_file(folder + "/child.err"))
        outcome.report.assign(report->begin(), report->end());
    // Only a child that exited with kDone has its lines read; any other end is a hang or a crash.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kDone) {
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            if (line == "stored") {
                outcome.kind = AppendOutcome::stored;
            } else if (line.starts_with("refused\t")) {
                outcome.kind = AppendOutcome::refused;
                outcome.message = line.substr(8);
            } else if (line.starts_with("entries\t")) {
                // 'entries\tlost\tkey 3 gone' gives problem 'lost' and detail 'key 3 gone'; with
                // no second tab the detail stays empty.
                const auto tab = line.find('\t', 8);
                outcome.entry_problem = line.substr(8, tab - 8);
                outcome.entry_detail = tab == std::string::npos ? "" : line.substr(tab + 1);
            }
        }
        return outcome;
    }
    outcome.kind = WIFEXITED(status) && WEXITSTATUS(status) == kHung ? AppendOutcome::hung
                                                                     : AppendOutcome::crashed;
    // A child killed by a signal before writing a report, such as by the parent's SIGKILL, gets
    // 'killed by signal 9'.
    if (outcome.kind == AppendOutcome::crashed && outcome.report.empty() && WIFSIGNALED(status))
        outcome.report = "killed by signal " + std::to_string(WTERMSIG(status));
    outcome.message = summarize(outcome.report);
    return outcome;
}

}  // namespace snv::mutants
