/*
 * Converts a table's stored definition to bytes and back. The record holds the table type, its
 * entry count, an optional root header, optional fixed key and value widths, two alignments and
 * the two type names. Decoding checks the record against the file layout. `check_types` compares a
 * stored definition with the key and value types a caller opens the table with. Three small
 * functions give the type specs of internal system tables.
 */
#include "table_definition.h"

namespace redb::detail {

namespace {

// Type byte, u64 length, root-present byte, root header, two 5-byte width fields (flag plus u32),
// two u32 alignments and the u32 key-name length. After this part come the two type names.
constexpr std::size_t kFixedPart = 1 + 8 + 1 + format::kBtreeHeaderSize + 5 + 5 + 4 + 4 + 4;

Result<TypeName> decode_type_name(ByteView data) {
    if (data.empty()) return std::unexpected(Error::corrupted("table definition: empty type name"));
    const std::uint8_t c = data[0];
    // The first byte is the classification; it must lie in the internal range, and the remaining
    // bytes are the name.
    if (c < format::kTypeInternal || c > format::kTypeInternal3)
        return std::unexpected(Error::corrupted("table definition: unknown type classification"));
    return TypeName{c, std::string(data.begin() + 1, data.end())};
}

void append_type_name(Bytes& out, const TypeName& t) {
    out.push_back(t.classification);
    out.insert(out.end(), t.name.begin(), t.name.end());
}

void append_width(Bytes& out, std::optional<std::uint32_t> w) {
    out.push_back(w ? 1 : 0);
    // An absent width still takes 5 bytes, a 0 flag then zeros, so later offsets never shift.
    append_u32(out, w.value_or(0));
}

TypeName name_of(const TypeSpec& t) {
    return {t.classification, std::string(t.name)};
}

}  // namespace

InternalTableDefinition InternalTableDefinition::normal(const TypeSpec& key,
                                                        const TypeSpec& value) {
    InternalTableDefinition d;
    d.fixed_key_size = key.fixed_width;
    d.fixed_value_size = value.fixed_width;
    d.key_type = name_of(key);
    d.value_type = name_of(value);
    return d;
}

Result<InternalTableDefinition> InternalTableDefinition::decode(ByteView data,
                                                                const DatabaseLayout& layout) {
    if (data.size() < kFixedPart)
        return std::unexpected(Error::corrupted("table definition too short"));
    const std::uint8_t* p = data.data();
    InternalTableDefinition d;
    d.table_type = p[0];
    if (d.table_type != format::kTableNormal && d.table_type != format::kTableMultimap)
        return std::unexpected(
            Error::corrupted("table definition of an unknown or legacy table type"));
    d.length = load_u64(p + 1);
    // The root bytes are always present but decoded only when the flag byte is nonzero.
    if (p[9] != 0) d.root = BtreeHeader::decode(p + 10);
    std::size_t off = 10 + format::kBtreeHeaderSize;
    if (p[off] != 0) d.fixed_key_size = load_u32(p + off + 1);
    off += 5;
    if (p[off] != 0) d.fixed_value_size = load_u32(p + off + 1);
    off += 5;
    d.key_alignment = load_u32(p + off);
    d.value_alignment = load_u32(p + off + 4);
    // The stored key length includes the classification byte, matching `encode`'s `size + 1`.
    const std::uint64_t key_name_len = load_u32(p + off + 8);
    off += 12;
    // `off` equals `kFixedPart` here and `data.size()` is at least that, so the subtraction cannot
    // wrap.
    if (key_name_len > data.size() - off)
        return std::unexpected(Error::corrupted("table definition: key type beyond its end"));
    auto key = decode_type_name(data.subspan(off, key_name_len));
    if (!key) return std::unexpected(key.error());
    // The value type takes every remaining byte, so it needs no length field.
    auto value = decode_type_name(data.subspan(off + key_name_len));
    if (!value) return std::unexpected(value.error());
    d.key_type = std::move(*key);
    d.value_type = std::move(*value);
    // A multimap table counts the values of its keys' sets, which its outer tree does not hold.
    if (d.multimap()) {
        // For a multimap only the root page's position is checked, because the outer tree's count
        // is not the table's.
        if (d.root) {
            if (auto offset = layout.page_offset(d.root->root); !offset)
                return std::unexpected(offset.error());
        }
        return d;
    }
    if (d.root) {
        if (auto s = check_tree_header(*d.root, layout); !s) return std::unexpected(s.error());
    }
    // The table's count is its tree's, kept in both places by every writer.
    if (d.length != (d.root ? d.root->length : 0))
        return std::unexpected(Error::corrupted("table definition: length is not its tree's"));
    return d;
}

Bytes InternalTableDefinition::encode() const {
    Bytes out;
    // The extra 2 bytes are the two classification bytes.
    out.reserve(kFixedPart + key_type.name.size() + value_type.name.size() + 2);
    out.push_back(table_type);
    append_u64(out, length);
    std::uint8_t r[format::kBtreeHeaderSize] = {};
    if (root) root->encode(r);
    // The flag is followed by 32 bytes in every case, zeros when there is no root, so `decode` can
    // read at fixed offsets.
    out.push_back(root ? 1 : 0);
    out.insert(out.end(), r, r + format::kBtreeHeaderSize);
    append_width(out, fixed_key_size);
    append_width(out, fixed_value_size);
    append_u32(out, key_alignment);
    append_u32(out, value_alignment);
    append_u32(out, static_cast<std::uint32_t>(key_type.name.size() + 1));
    append_type_name(out, key_type);
    append_type_name(out, value_type);
    return out;
}

Status InternalTableDefinition::check_types(std::string_view table_name, const TypeSpec& key,
                                            const TypeSpec& value) const {
    const std::string name(table_name);
    if (multimap())
        return std::unexpected(Error{ErrorKind::TableIsMultimap, name + " is a multimap table", 0});
    // Checks run in order (multimap, alignment, type names, widths), and only the first mismatch
    // is reported.
    if (key_alignment != format::kAlignment || value_alignment != format::kAlignment)
        return std::unexpected(
            Error{ErrorKind::TableTypeMismatch, name + ": type definition changed (alignment)", 0});
    if (key_type != name_of(key) || value_type != name_of(value))
        return std::unexpected(
            Error{ErrorKind::TableTypeMismatch,
                  name + " is of type Table<" + key_type.name + ", " + value_type.name + ">", 0});
    if (fixed_key_size != key.fixed_width || fixed_value_size != value.fixed_width)
        return std::unexpected(
            Error{ErrorKind::TableTypeMismatch, name + ": type definition changed (width)", 0});
    return {};
}

TypeSpec freed_pages_key_type() {
    // Keys of this table are 16 bytes wide; its values have no fixed width.
    return {format::kTypeInternal, "redb::TransactionIdWithPagination", 16};
}
TypeSpec freed_pages_value_type() {
    return {format::kTypeInternal, "redb::PageList", std::nullopt};
}
TypeSpec allocator_state_key_type() {
    return {format::kTypeInternal, "redb::AllocatorStateKey", 5};
}

}  // namespace redb::detail
