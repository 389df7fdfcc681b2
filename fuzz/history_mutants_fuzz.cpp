// Mutants of valid redb files (fuzz/redb_mutator.h) through the history log's append, in
// memory: the custom mutator changes one decoded field of the input, its checksums stale or
// sealed again; the target appends one entry as the service does. No crash or hang; a refused
// append leaves the bytes as they were; a stored one keeps every entry our library read before
// and adds the new one last.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "history/history_log.h"
#include "history_entries.h"
#include "os/clock.h"
#include "os/path.h"
#include "paths/data_dir.h"
#include "redb/storage_backend.h"
#include "redb_fields.h"
#include "redb_mutator.h"
#include "support/fake_os.h"

using namespace snv;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
    const redb::detail::ByteView input(data, size);
    const mutants::FileMap map = mutants::map_fields(input);
    // An input that no longer decodes (an earlier mutant) gets libFuzzer's own changes.
    if (map.fields.empty()) return LLVMFuzzerMutate(data, size, max_size);
    mutants::Rng rng{seed};
    mutants::MutantSpec spec;
    spec.field = rng.below(map.fields.size());
    const std::size_t choices = mutants::choices_for(map, spec.field).size();
    if (choices == 0) return LLVMFuzzerMutate(data, size, max_size);
    spec.choice = rng.below(choices);
    if (mutants::sealable(map.fields[spec.field]) && rng.below(2) == 1)
        spec.variant = mutants::Variant::resealed;
    const redb::detail::Bytes mutant = mutants::make_mutant(input, map, spec, nullptr);
    if (mutant.size() > max_size) return size;
    std::memcpy(data, mutant.data(), mutant.size());
    return mutant.size();
}

namespace {

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "history_mutants: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const redb::detail::ByteView input(data, size);
    const auto before = mutants::read_entries(input);
    auto bytes = std::make_shared<redb::InMemoryBackend::Contents>(data, data + size);
    test::FakeFileSystem files;
    test::FakeEnvironment environment;
    paths::DataDir data_dir(environment, files);
    history::HistoryLog log(os::real_clock(), files, data_dir, [&](const std::filesystem::path&) {
        return redb::Result<std::unique_ptr<redb::StorageBackend>>(
            std::make_unique<redb::InMemoryBackend>(bytes));
    });
    const std::string text = "{\"detail\":\"fuzzed entry\"}";
    const auto stored = log.append_history_text(os::to_native("history.redb"), text);
    if (!stored) {
        if (!std::equal(bytes->begin(), bytes->end(), data, data + size))
            broken("the append failed (" + stored.error().to_string() + ") and changed the file");
        return 0;
    }
    if (!before) return 0;
    const auto after = mutants::read_entries(*bytes);
    if (!after) broken("the append stored, and our library cannot read the file it left");
    std::string detail;
    switch (mutants::check_entries(*before, *after, text, &detail)) {
        case mutants::EntryProblem::none:
            return 0;
        case mutants::EntryProblem::lost:
            broken("entries lost: " + detail);
        case mutants::EntryProblem::wrong_new_entry:
            broken("wrong new entry: " + detail);
    }
    return 0;
}
