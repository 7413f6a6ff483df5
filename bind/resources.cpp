// The resource directory: a tree of tables read breadth first from the
// bytes of the section that holds its root, and written back in the same
// order. Values from the file are added in 64 bits before they are
// compared with a limit.
#include "resources.h"

#include <algorithm>
#include <unordered_set>

namespace mvbind {

namespace {

// Turns the bytes of a resource directory into a ResourceTree, edits such trees, and turns them
// back into bytes. Tables refer to each other by index into the tree's vector, while the stored
// form uses offsets from the root table; the reader maps offsets to indices and the writer maps
// them back. Reading finds the file bytes behind the image's directory RVA and walks them under
// strict limits, leaving the tree empty on failure. The writer trusts its input, so an edited tree
// should pass check_resource_tree() first. The layout is computed in one place, which both the
// size query and the writer use, so the two agree.
constexpr std::uint32_t kTableHeaderSize = 16;
constexpr std::uint32_t kEntrySize = 8;
constexpr std::uint32_t kDataEntrySize = 16;
// Has two uses in an entry. In the first field it tells a name offset from an ID, in the second a
// table offset from a data entry offset. The remaining 31 bits are the offset, counted from the
// root table.
constexpr std::uint32_t kHighBit = 0x80000000u;
constexpr unsigned kMaxDepth = 3; // type, name, language
// Tables and data entries stay 4-byte aligned one after another.
static_assert(kTableHeaderSize % 4 == 0 && kEntrySize % 4 == 0 && kDataEntrySize % 4 == 0);

// A name may be shared by several entries, so the bytes of names read are
// bounded by a multiple of the directory's size, not by the size itself.
constexpr std::uint64_t kNameBytesFactor = 4;
// The longest name has 65535 characters: 2 + 2 * 65535 = 131072 = 1 << 17 bytes, counting its
// length word. A directory of 1000 bytes may therefore have 4 * 1000 + 131072 = 135072 name bytes
// read.
constexpr std::uint64_t kNameBytesSlack = 1u << 17; // one longest name

// Holds references to the caller's tree and error string, so it must not outlive the call that
// made it.
struct DirReader {
    std::span<const std::uint8_t> bytes;
    std::uint32_t size_of_image;
    ResourceTree& tree;
    std::string& error;

    // Returns false so that a check can set the message and leave read_tree() in one statement.
    bool fail(const std::string& message)
    {
        error = "malformed resource directory: " + message;
        return false;
    }
    // Must succeed before get16() or get32() is used on a range. A range that ends exactly at the
    // end of the bytes is accepted.
    bool fits(std::uint64_t offset, std::uint64_t size) const { return offset + size <= bytes.size(); }
};

// A table found but not yet read: its offset from the root table and its level, where the root is
// 1.
struct Pending {
    std::uint32_t offset;
    unsigned depth;
};

// Tables join the queue when an entry first points at them and are appended to the tree when they
// are read. Both happen in the same order, so a table's position in the queue is also its index in
// the tree. On failure the tree keeps the tables read so far; the caller clears it.
bool read_tree(DirReader& r)
{
    const std::uint64_t avail = r.bytes.size();
    std::vector<Pending> queue{{0, 1}};
    // Offset 0 is present from the start, so an entry pointing back at the root is refused like
    // any other repeat.
    std::unordered_set<std::uint32_t> reached{0};
    std::uint64_t entries_total = 0;
    std::uint64_t name_bytes = 0;
    const std::uint64_t name_limit = kNameBytesFactor * avail + kNameBytesSlack;

    for (std::size_t next = 0; next < queue.size(); ++next) {
        // A copy, not a reference: push_back() below may move the queue's storage while `at` is
        // still in use.
        const Pending at = queue[next];
        auto where = [&] { return "table at offset " + hex(at.offset); };
        if (!r.fits(at.offset, kTableHeaderSize))
            return r.fail(where() + " runs past the end of its section");
        ResourceDirectory dir;
        dir.characteristics = get32(r.bytes, at.offset);
        dir.time_date_stamp = get32(r.bytes, at.offset + 4);
        dir.major_version = get16(r.bytes, at.offset + 8);
        dir.minor_version = get16(r.bytes, at.offset + 10);
        const std::uint32_t named = get16(r.bytes, at.offset + 12);
        const std::uint32_t ids = get16(r.bytes, at.offset + 14);
        const std::uint64_t count = std::uint64_t(named) + ids;
        const std::uint64_t first = std::uint64_t(at.offset) + kTableHeaderSize;
        if (!r.fits(first, kEntrySize * count))
            return r.fail(where() + ": its " + std::to_string(count) + " entries run past the end of its section");
        // Laid out apart, tables and entries need this many bytes; a tree
        // that claims more entries than that reuses bytes and would make
        // the reader walk them again and again.
        entries_total += count;
        // The queue also counts tables found but not yet read, so their headers are charged before
        // they are visited. A root with two entries, nothing else queued, needs 16 + 2 * 8 = 32
        // bytes. This also bounds tables that overlap at different offsets, which the `reached`
        // set does not notice.
        if (kTableHeaderSize * std::uint64_t(queue.size()) + kEntrySize * entries_total > avail)
            return r.fail("more tables and entries than its " + std::to_string(avail) + " bytes can hold");

        dir.entries.reserve(static_cast<std::size_t>(count));
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t e = first + std::uint64_t(kEntrySize) * i;
            const std::uint32_t name = get32(r.bytes, e);
            const std::uint32_t target = get32(r.bytes, e + 4);
            auto entry = [&] { return "entry " + std::to_string(i + 1) + " of " + where(); };
            ResourceEntry out;
            const bool is_name = (name & kHighBit) != 0;
            // The header's counts and the entries' high bits must agree. With `named` at 2,
            // entries 0 and 1 must be names and all later ones IDs, which gives the named-first
            // order that check_resource_tree() demands.
            if (is_name != (i < named))
                return r.fail(entry() + (is_name ? " is a name among the ID entries" : " is an ID among the named entries"));
            if (is_name) {
                const std::uint32_t s = name & ~kHighBit;
                // The length word has to be in range before it can be read; only then can the
                // characters it announces be checked.
                if (!r.fits(s, 2))
                    return r.fail("name of " + entry() + " at offset " + hex(s) + " outside its section");
                const std::uint32_t length = get16(r.bytes, s);
                if (!r.fits(std::uint64_t(s) + 2, 2 * std::uint64_t(length)))
                    return r.fail("name of " + entry() + " at offset " + hex(s) + " (" + std::to_string(length)
                                  + " characters) runs past the end of its section");
                // A shared name is charged again for each entry that uses it, because each entry
                // gets its own copy. The limit is tested before the copy is allocated.
                name_bytes += 2 + 2 * std::uint64_t(length);
                if (name_bytes > name_limit)
                    return r.fail("more name bytes than its " + std::to_string(avail) + " bytes can hold");
                out.key.is_name = true;
                out.key.name.resize(length);
                for (std::uint32_t k = 0; k < length; ++k)
                    out.key.name[k] = static_cast<char16_t>(get16(r.bytes, s + 2 + 2 * std::size_t(k)));
            } else {
                // The key keeps only 16 bits. Without this check an ID of 0x10001 would be cut to
                // 1 and could be taken for another resource.
                if (name >> 16)
                    return r.fail(entry() + " has the ID " + hex(name) + ", wider than 16 bits");
                out.key.id = static_cast<std::uint16_t>(name);
            }
            if (target & kHighBit) {
                const std::uint32_t sub = target & ~kHighBit;
                // Entries of a third-level table must be leaves. The test comes before the queue
                // grows, so no table deeper than kMaxDepth is ever queued.
                if (at.depth == kMaxDepth)
                    return r.fail(entry() + " points at a table below the third level");
                if (!reached.insert(sub).second)
                    return r.fail(entry() + " points at the table at offset " + hex(sub)
                                  + ", which is reached twice (a loop or a shared subtree)");
                out.is_directory = true;
                // The size before the push is the position the new table takes, and so its future
                // index in the tree. The table itself is not in the tree yet.
                out.directory = queue.size();
                queue.push_back({sub, at.depth + 1});
            } else {
                // Unlike tables, data entries may be shared: two leaves can name the same offset,
                // and each gets its own copy of the values.
                if (!r.fits(target, kDataEntrySize))
                    return r.fail("data entry of " + entry() + " at offset " + hex(target) + " outside its section");
                out.data.rva = get32(r.bytes, target);
                out.data.size = get32(r.bytes, target + 4);
                out.data.codepage = get32(r.bytes, target + 8);
                out.data.reserved = get32(r.bytes, target + 12);
                // Only the range against the image size is checked here. Whether the bytes are
                // present in the file is left to resource_bytes(). Data ending exactly at
                // size_of_image passes.
                if (std::uint64_t(out.data.rva) + out.data.size > r.size_of_image)
                    return r.fail("data of " + entry() + " at RVA " + hex(out.data.rva) + " (" + std::to_string(out.data.size)
                                  + " bytes) ends past SizeOfImage " + hex(r.size_of_image));
            }
            dir.entries.push_back(std::move(out));
        }
        r.tree.directories.push_back(std::move(dir));
    }
    return true;
}

// The file bytes from `rva` to the end of the header or section file data
// that holds it: the longest run rva_to_offset() accepts.
bool region_from(const PeImage& img, std::uint32_t rva, std::uint32_t& offset, std::uint32_t& avail)
{
    // A size of 0 asks only whether the RVA maps to the file, and gives the offset that bounds the
    // search below.
    if (!rva_to_offset(img, rva, 0, offset))
        return false;
    // Binary search for the largest accepted size. It relies on acceptance being monotonic: if a
    // size fits, so does every smaller one.
    std::uint64_t lo = 0, hi = img.file.size() - offset; // lo fits, hi + 1 does not
    while (lo < hi) {
        // Rounded up so that `lo = mid` always makes progress. With lo = 4 and hi = 5, rounding
        // down would give 4 again and the loop would never end.
        const std::uint64_t mid = lo + (hi - lo + 1) / 2;
        std::uint32_t o = 0;
        if (rva_to_offset(img, rva, static_cast<std::uint32_t>(mid), o))
            lo = mid;
        else
            hi = mid - 1;
    }
    avail = static_cast<std::uint32_t>(lo);
    return true;
}

// Where write_resources() puts each table (by index into the tree), each
// leaf's data entry and each name, in the order it writes them.
struct Layout {
    std::vector<std::size_t> order;              // tables, breadth first from the root
    std::vector<std::uint32_t> table_offset;     // by table index; 0 when not reached
    std::uint32_t data_entries = 0;              // offset of the first data entry
    std::uint32_t names = 0;                     // offset of the first name
    std::uint32_t size = 0;
};

// One walk fixes all table offsets and counts the leaves and name bytes, from which the other two
// regions follow. Three nested tables of one ID entry each, ending in one leaf, take 3 * 24 = 72
// bytes; the data entry is at 72, and names would start at 88, which is also the size. An empty
// tree gives size 0.
Layout lay_out(const ResourceTree& tree)
{
    Layout l;
    const std::size_t n = tree.directories.size();
    if (n == 0)
        return l;
    l.table_offset.assign(n, 0);
    std::vector<bool> placed(n, false);
    placed[0] = true;
    l.order.push_back(0);
    std::uint64_t offset = 0;
    std::uint64_t leaves = 0, name_bytes = 0;
    // The loop appends to the vector it walks. `placed` keeps a table from being laid out twice,
    // so the walk ends even on a tree with loops, and indices out of range are skipped.
    for (std::size_t next = 0; next < l.order.size(); ++next) {
        const ResourceDirectory& dir = tree.directories[l.order[next]];
        l.table_offset[l.order[next]] = static_cast<std::uint32_t>(offset);
        offset += kTableHeaderSize + kEntrySize * std::uint64_t(dir.entries.size());
        for (const ResourceEntry& e : dir.entries) {
            // Each named entry gets its own string in the output; equal names are not merged.
            // write_resources() advances its name position by the same amount.
            if (e.key.is_name)
                name_bytes += 2 + 2 * std::uint64_t(e.key.name.size());
            if (!e.is_directory)
                ++leaves;
            else if (e.directory < n && !placed[e.directory]) {
                placed[e.directory] = true;
                l.order.push_back(e.directory);
            }
        }
    }
    l.data_entries = static_cast<std::uint32_t>(offset);
    offset += kDataEntrySize * leaves;
    l.names = static_cast<std::uint32_t>(offset);
    offset += name_bytes;
    // Rounds up to a multiple of 4: an end at 98 gives 101 with the low two bits cleared, which is
    // 100.
    l.size = static_cast<std::uint32_t>((offset + 3) & ~std::uint64_t(3));
    return l;
}

// The first ID entry `id` of a table, or -1.
long find_id(const ResourceDirectory& dir, std::uint16_t id)
{
    for (std::size_t i = 0; i < dir.entries.size(); ++i)
        if (!dir.entries[i].key.is_name && dir.entries[i].key.id == id)
            return static_cast<long>(i);
    return -1;
}

// The entry `id` of table `table`, added after the named entries and
// before the first larger ID when it is not there yet.
ResourceEntry& find_or_add(ResourceTree& tree, std::size_t table, std::uint16_t id)
{
    std::vector<ResourceEntry>& entries = tree.directories[table].entries;
    if (long i = find_id(tree.directories[table], id); i >= 0)
        return entries[static_cast<std::size_t>(i)];
    std::size_t at = 0;
    while (at < entries.size() && entries[at].key.is_name)
        ++at;
    // Stops at the first ID not below the new one. Adding 10 to the IDs 3 and 16 puts it between
    // them.
    while (at < entries.size() && (entries[at].key.is_name || entries[at].key.id < id))
        ++at;
    ResourceEntry e;
    e.key.id = id;
    return *entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), e);
}

// The table under entry `id` of table `table`, made a table when it is a leaf (a leaf
// above the language level names no resource a lookup can find).
std::size_t descend(ResourceTree& tree, std::size_t table, std::uint16_t id)
{
    ResourceEntry& e = find_or_add(tree, table, id);
    if (e.is_directory && e.directory < tree.directories.size())
        return e.directory;
    e.is_directory = true;
    e.data = ResourceData{};
    // The size before the append is the index the new table will have, so it is stored first.
    e.directory = tree.directories.size();
    tree.directories.emplace_back(); // `e` is not used after this
    return tree.directories.size() - 1;
}

} // namespace

bool read_resource_directory(std::span<const std::uint8_t> directory, std::uint32_t size_of_image,
                             ResourceTree& tree, std::string& error)
{
    // Cleared before reading because read_tree() appends, and its indices are right only when it
    // starts from an empty tree.
    tree = ResourceTree{};
    DirReader r{directory, size_of_image, tree, error};
    if (!read_tree(r)) {
        // Drops the tables read before the failure, whose entries may refer to indices that were
        // never filled.
        tree = ResourceTree{};
        return false;
    }
    return true;
}

bool read_resources(const PeImage& img, ResourceTree& tree, std::string& error)
{
    tree = ResourceTree{};
    // An absent directory is a normal case, not an error. The count is tested first, so the
    // directory slot is read only when the image has it.
    if (img.dir_count <= kDirResource || img.dirs[kDirResource].rva == 0)
        return true;
    const std::uint32_t rva = img.dirs[kDirResource].rva;
    std::uint32_t offset = 0, avail = 0;
    // Fewer than 16 bytes cannot hold even the root table's header, so this is reported here with
    // the RVA rather than as an offset.
    if (!region_from(img, rva, offset, avail) || avail < kTableHeaderSize) {
        error = "malformed resource directory: root table at RVA " + hex(rva)
            + " does not lie in the file data of a section or the headers";
        return false;
    }
    return read_resource_directory(img.file.subspan(offset, avail), img.size_of_image, tree, error);
}

// Follows the first matching type and name, and gives an empty result when either step is missing
// or is a leaf. The pointers let the caller change the data in place, but adding entries to that
// language table can invalidate them.
std::vector<ResourceData*> process_manifests(ResourceTree& tree)
{
    std::vector<ResourceData*> out;
    if (tree.directories.empty())
        return out;
    const std::size_t n = tree.directories.size();
    long type = find_id(tree.directories[0], kResourceTypeManifest);
    if (type < 0)
        return out;
    const ResourceEntry& t = tree.directories[0].entries[static_cast<std::size_t>(type)];
    if (!t.is_directory || t.directory >= n)
        return out;
    long name = find_id(tree.directories[t.directory], kProcessManifestId);
    if (name < 0)
        return out;
    const ResourceEntry& m = tree.directories[t.directory].entries[static_cast<std::size_t>(name)];
    if (!m.is_directory || m.directory >= n)
        return out;
    for (ResourceEntry& lang : tree.directories[m.directory].entries)
        if (!lang.is_directory)
            out.push_back(&lang.data);
    return out;
}

ResourceData& add_resource(ResourceTree& tree, std::uint16_t type, std::uint16_t name, std::uint16_t language)
{
    if (tree.directories.empty())
        tree.directories.emplace_back();
    // The steps pass table indices rather than references, because descend() may grow the vector
    // of tables and move them.
    const std::size_t names = descend(tree, 0, type);
    const std::size_t languages = descend(tree, names, name);
    ResourceEntry& leaf = find_or_add(tree, languages, language);
    // A third-level entry that was a table becomes a leaf. Trees from the reader never have one
    // here, since read_tree() refuses tables below the third level.
    if (leaf.is_directory) {
        leaf.is_directory = false;
        leaf.directory = 0;
    }
    return leaf.data;
}

// Walks the tree breadth first, using `depth` both as the level and as a visited mark, where 0
// means not reached yet.
bool check_resource_tree(const ResourceTree& tree, std::string& error)
{
    const std::size_t n = tree.directories.size();
    if (n == 0) {
        error = "resource directory: no root table";
        return false;
    }
    std::vector<unsigned> depth(n, 0);
    depth[0] = 1;
    std::vector<std::size_t> queue{0};
    std::uint64_t bytes = 0;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        const std::size_t index = queue[next];
        const ResourceDirectory& dir = tree.directories[index];
        auto where = [&] { return "resource directory: table " + std::to_string(index); };
        std::size_t named = 0;
        for (const ResourceEntry& e : dir.entries) {
            // `named` equals the entry's position only while all earlier entries were named. For
            // name, ID, name, the third entry is at position 2 with `named` at 1, and is refused.
            if (e.key.is_name && named != static_cast<std::size_t>(&e - dir.entries.data())) {
                error = where() + " has a named entry after an ID entry";
                return false;
            }
            named += e.key.is_name;
            if (e.key.is_name)
                bytes += 2 + 2 * std::uint64_t(e.key.name.size());
            if (e.key.is_name && e.key.name.size() > 0xffff) {
                error = where() + " has a name longer than 65535 characters";
                return false;
            }
            if (!e.is_directory) {
                bytes += kDataEntrySize;
                continue;
            }
            // The range test must come first, since it guards the index into `depth`.
            if (e.directory >= n || e.directory == 0 || depth[e.directory] != 0) {
                error = where() + " points at table " + std::to_string(e.directory)
                    + ", which is missing, the root or reached twice";
                return false;
            }
            if (depth[index] == kMaxDepth) {
                error = where() + " has a table below the third level";
                return false;
            }
            depth[e.directory] = depth[index] + 1;
            queue.push_back(e.directory);
        }
        // Each count is stored in a 16-bit header field, so a larger one would be cut when
        // written.
        if (named > 0xffff || dir.entries.size() - named > 0xffff) {
            error = where() + " has more than 65535 named or ID entries";
            return false;
        }
        bytes += kTableHeaderSize + kEntrySize * std::uint64_t(dir.entries.size());
    }
    // Each reached table is queued once, so the difference is the number of tables that lay_out()
    // would leave out.
    if (queue.size() != n) {
        error = "resource directory: " + std::to_string(n - queue.size()) + " tables are not reached from the root";
        return false;
    }
    // Offsets have 31 bits beside the flag. With at most 0x80000000 bytes in all, every item
    // starts below that value. The final padding is not counted, but cannot pass the limit, which
    // is itself a multiple of 4.
    if (bytes > kHighBit) {
        error = "resource directory: more than 2 GiB";
        return false;
    }
    return true;
}

std::size_t resource_directory_size(const ResourceTree& tree) { return lay_out(tree).size; }

// All offsets are known before the first byte is written, so an entry can point at a table further
// on without a later correction.
std::vector<std::uint8_t> write_resources(const ResourceTree& tree)
{
    const Layout l = lay_out(tree);
    std::vector<std::uint8_t> out(l.size, 0);
    std::span<std::uint8_t> b(out);
    // The two positions move forward as leaves and names are met. They stay within their regions
    // because this loop visits tables and entries in the order lay_out() counted them.
    std::uint32_t data_at = l.data_entries;
    std::uint32_t name_at = l.names;
    for (std::size_t index : l.order) {
        const ResourceDirectory& dir = tree.directories[index];
        const std::uint32_t t = l.table_offset[index];
        std::uint32_t named = 0;
        for (const ResourceEntry& e : dir.entries)
            named += e.key.is_name;
        put32(b, t, dir.characteristics);
        put32(b, t + 4, dir.time_date_stamp);
        put16(b, t + 8, dir.major_version);
        put16(b, t + 10, dir.minor_version);
        put16(b, t + 12, static_cast<std::uint16_t>(named));
        put16(b, t + 14, static_cast<std::uint16_t>(dir.entries.size() - named));
        std::uint32_t e_at = t + kTableHeaderSize;
        for (const ResourceEntry& e : dir.entries) {
            if (e.key.is_name) {
                put32(b, e_at, kHighBit | name_at);
                put16(b, name_at, static_cast<std::uint16_t>(e.key.name.size()));
                for (std::size_t k = 0; k < e.key.name.size(); ++k)
                    put16(b, name_at + 2 + 2 * k, static_cast<std::uint16_t>(e.key.name[k]));
                name_at += 2 + 2 * static_cast<std::uint32_t>(e.key.name.size());
            } else {
                put32(b, e_at, e.key.id);
            }
            if (e.is_directory) {
                const std::uint32_t sub = e.directory < l.table_offset.size() ? l.table_offset[e.directory] : 0;
                put32(b, e_at + 4, kHighBit | sub);
            } else {
                // Written without the high bit, which marks the target as a data entry. Each leaf
                // writes its own, even when leaves hold equal values.
                put32(b, e_at + 4, data_at);
                put32(b, data_at, e.data.rva);
                put32(b, data_at + 4, e.data.size);
                put32(b, data_at + 8, e.data.codepage);
                put32(b, data_at + 12, e.data.reserved);
                data_at += kDataEntrySize;
            }
            e_at += kEntrySize;
        }
    }
    return out;
}

// On success `bytes` is a view into the image's file data, not a copy, so it is valid only as long
// as that data is. On failure it is left unchanged.
bool resource_bytes(const PeImage& img, const ResourceData& data, std::span<const std::uint8_t>& bytes,
                    std::string& error)
{
    std::uint32_t offset = 0;
    if (!rva_to_offset(img, data.rva, data.size, offset)) {
        error = "malformed resource directory: resource data at RVA " + hex(data.rva) + " (" + std::to_string(data.size)
            + " bytes) is not in the file data of one section";
        return false;
    }
    bytes = img.file.subspan(offset, data.size);
    return true;
}

} // namespace mvbind
