/*
 * Handles the life of an open database. begin_writable puts the recovery flag on disk before the
 * first write. close does one of three things: it puts back the file the open found, it refuses
 * after a failed commit, or it runs the final two-phase commit. Read states count their commit in
 * `readers`, which limits which freed pages a commit may reuse, and a write state registers as
 * `writer` so close can abort it first.
 */
#include "database_core.h"

namespace redb::detail {

Status DatabaseCore::begin_writable() {
    if (writable) return {};
    if (!allocators_loaded) {
        if (auto s = load_allocator_state(store, closed_cleanly); !s) return s;
        allocators_loaded = true;
    }
    // The flag is synced before `writable` is set, so no page of this session can reach the file
    // before it.
    store.header().recovery_required = true;
    if (auto s = store.write_header(); !s) return s;
    if (auto s = store.sync(); !s) return s;
    writable = true;
    return {};
}

Status DatabaseCore::close() {
    if (closed) return {};
    if (writer != nullptr) writer->abort();
    closed = true;
    Status result;
    // Nothing was committed, so the header bytes and file length the open found are written back.
    if (writable && untouched) {
        result = backend_->write(0, untouched->header);
        if (result) {
            auto len = backend_->len();
            if (!len)
                result = std::unexpected(len.error());
            else if (*len != untouched->len)
                result = backend_->set_len(untouched->len);
        }
        if (result) result = backend_->sync_data();
    } else if (writable && poisoned) {
        result = std::unexpected(Error::io("an earlier commit failed; the file needs repair"));
    } else if (writable) {
        // The final commit takes the id after the primary slot's, then a further header write
        // clears the recovery flag.
        TransactionData final_commit = TransactionData::next(store);
        result = commit_transaction(*this, final_commit, true);
        if (result) {
            store.header().recovery_required = false;
            result = store.write_header();
            if (result) result = store.sync();
        }
    }
    // The backend is closed even after a failure, so that its lock is released.
    auto released = backend_->close();
    return result ? released : result;
}

DatabaseCore::~DatabaseCore() {
    (void)close();
}

ReadState::ReadState(std::shared_ptr<DatabaseCore> c) : core(std::move(c)) {
    const CommitSlot& slot = core->store.header().primary_slot();
    transaction_id = slot.transaction_id;
    user_root = slot.user_root;
    core->readers.insert(transaction_id);
}

ReadState::~ReadState() {
    // find then erase drops just one copy of the id, since several readers can see the same
    // commit.
    core->readers.erase(core->readers.find(transaction_id));
}

WriteState::WriteState(std::shared_ptr<DatabaseCore> c)
    : core(std::move(c)), data(TransactionData::next(core->store)) {
    core->writer = this;
}

WriteState::~WriteState() {
    abort();
}

void WriteState::abort() {
    if (ended) return;
    ended = true;
    core->store.discard_dirty_pages();
    if (core->writer == this) core->writer = nullptr;
}

}  // namespace redb::detail
