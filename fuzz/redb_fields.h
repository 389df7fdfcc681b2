#pragma once

// Every stored field of a valid redb v3 file, found by decoding the file with code of its own
// (the library's readers are what the mutants test), with where each page's checksum is kept,
// so that a changed page can be sealed again up to the commit slot.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace snv::mutants {

using redb::detail::Bytes;
using redb::detail::ByteView;

// What a field belongs to; the runner's figures are by these.
enum class FieldClass {
    geometry,               // super header: page size, region sizes and counts
    god_byte,               // super header flags
    commit_slot,            // a commit slot: versions, roots, lengths, transaction id
    table_definition,       // a table's definition in a table tree
    branch_page,            // count, child page numbers and checksums, key end offsets
    leaf_page,              // count, key and value end offsets
    allocator_region,       // a region's buddy allocator in allocator_state
    allocator_tracker,      // the region tracker in allocator_state
    allocator_transaction,  // the transaction id row of allocator_state
    data_unreachable,       // rows of data_pages_unreachable
    system_unreachable,     // rows of system_pages_unreachable
};
inline constexpr int kFieldClasses = 11;
const char* class_name(FieldClass c);

// How the bytes at a field's offset are read: little-endian of 1, 2, 4 or 8 bytes, or an 8-byte
// page number whose index, region and order parts are changed one at a time as well.
enum class FieldKind { u8, u16, u32, u64, page_number };
int width_bytes(FieldKind kind);

// What the value means, for the values worth trying beyond the generic ones.
enum class Meaning {
    plain,
    page_count,   // a number of pages: one past the file or the region is tried
    end_offset,   // an end offset in an array of them: decreasing, or swapped with the next
    count,        // a number of entries in a page: more than the page holds is tried
    child,        // a branch's child: its own page, an ancestor, past the file
    length,       // a number of entries or tables: huge values first
    transaction,  // a transaction id: its neighbours first
};

struct Field {
    std::string path;
    FieldClass cls;
    FieldKind kind;
    Meaning meaning = Meaning::plain;
    std::uint64_t offset = 0;  // in the file
    std::uint64_t value = 0;
    int page = -1;  // the page holding it (index into FileMap::pages), -1: the super header
    int slot = -1;  // for a super-header field: the commit slot whose checksum covers it
    // For an end offset: the offset of the next one of its array, if any; for a count: the
    // most entries the page could hold.
    std::optional<std::uint64_t> next;
    std::uint64_t next_value = 0;
    std::uint64_t limit = 0;
    // Whole blocks written at the offset in place of a value, each with why: a region's
    // allocator with a lower max order, still well formed.
    std::vector<std::pair<std::string, Bytes>> rewrites;
};

// Where the checksum of a page is kept: a branch's child checksum, a table definition's or
// multimap subtree's root header in a leaf, or a commit slot's root header.
struct ChecksumRef {
    std::uint64_t offset = 0;  // the 16 bytes of the checksum in the file
    int page = -1;             // the page holding them, or -1 for a commit slot
    int slot = -1;             // which slot, when page is -1
};

struct PageInfo {
    std::uint64_t number = 0;  // the page number as stored
    std::uint64_t offset = 0;  // in the file
    std::uint64_t size = 0;
    bool branch = false;
    std::optional<std::uint32_t> key_width;  // none: variable width
    std::optional<std::uint32_t> value_width;
    std::vector<ChecksumRef> parents;
    std::vector<std::uint64_t> ancestors;  // page numbers above it, nearest first
};

struct FileMap {
    std::uint64_t file_size = 0;
    std::uint32_t page_size = 0;
    std::uint32_t region_pages = 0;  // data pages of a full region
    std::uint32_t regions = 0;
    std::vector<Field> fields;
    std::vector<PageInfo> pages;
    std::vector<std::string> notes;  // what could not be decoded
};

// Decodes a valid redb v3 file; a file that is not one gives a map without fields and a note.
FileMap map_fields(ByteView file);

// The checksum a parent records for a page as it now stands, over the bytes up to the end of
// its used part as its count and offsets claim, clamped to the page; `clamped` tells whether
// the claim reached past the page.
redb::detail::Checksum page_checksum_of(ByteView file, const PageInfo& page, bool* clamped);

// The little-endian value of `bytes` bytes at `p`.
std::uint64_t load_le(const std::uint8_t* p, int bytes);
void store_le(std::uint8_t* p, int bytes, std::uint64_t value);

}  // namespace snv::mutants
