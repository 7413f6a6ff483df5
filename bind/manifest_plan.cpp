// Planning the process manifest of a bound program, and checking it.
#include "manifest_plan.h"

#include "manifest.h"

#include <algorithm>

namespace mvbind {

namespace {

// A leaf of a resource tree with its path, "/type/name/language" (a name as
// ' and its code units).
struct Leaf {
    std::string key;
    const ResourceData* data;
};

// Recursion is bounded by the three levels a tree may have.
void collect_leaves(const ResourceTree& tree, std::size_t dir, const std::string& path, std::vector<Leaf>& leaves)
{
    for (const ResourceEntry& e : tree.directories[dir].entries) {
        std::string key = path + "/";
        if (e.key.is_name) {
            key += "'";
            for (char16_t c : e.key.name)
                key += std::to_string(unsigned(c)) + ",";
        } else {
            key += std::to_string(e.key.id);
        }
        if (e.is_directory)
            collect_leaves(tree, e.directory, key, leaves);
        else
            leaves.push_back({key, &e.data});
    }
}

std::vector<Leaf> leaves_of(const ResourceTree& tree)
{
    std::vector<Leaf> leaves;
    if (!tree.directories.empty())
        collect_leaves(tree, 0, "", leaves);
    return leaves;
}

bool same_data(const ResourceData& x, const ResourceData& y)
{
    return x.rva == y.rva && x.size == y.size && x.codepage == y.codepage && x.reserved == y.reserved;
}

// Every resource's data must lie in the headers or in one section: the
// bytes between the last section and SizeOfImage are not mapped, and the
// new section goes there.
bool resource_data_in_sections(const PeImage& img, const ResourceTree& tree, std::string& error)
{
    for (const Leaf& leaf : leaves_of(tree)) {
        const std::uint64_t begin = leaf.data->rva, end = begin + leaf.data->size;
        if (leaf.data->size == 0)
            continue;
        bool inside = end <= std::min(img.size_of_headers, img.sections.empty() ? img.size_of_headers
                                                                               : img.sections.front().rva);
        for (const Section& sec : img.sections) {
            const std::uint64_t span = std::max(sec.virtual_size, sec.raw_size);
            inside = inside || (begin >= sec.rva && end <= sec.rva + span);
        }
        if (!inside) {
            error = "malformed resource directory: the data of resource " + leaf.key + " (" + hex(leaf.data->rva)
                    + ", " + std::to_string(leaf.data->size) + " bytes) lies outside every section";
            return false;
        }
    }
    return true;
}

// Whether type RT_MANIFEST, or its ID 1, is stored as a data entry instead
// of a table: no lookup finds such a leaf, and adding the process manifest
// would have to replace it.
bool misplaced_manifest_leaf(const ResourceTree& tree)
{
    if (tree.directories.empty())
        return false;
    for (const ResourceEntry& type : tree.directories[0].entries) {
        if (type.key.is_name || type.key.id != kResourceTypeManifest)
            continue;
        if (!type.is_directory)
            return true;
        for (const ResourceEntry& name : tree.directories[type.directory].entries)
            if (!name.key.is_name && name.key.id == kProcessManifestId && !name.is_directory)
                return true;
    }
    return false;
}

const char kManifestHint[] = "--no-manifest binds the program without touching its manifest";

} // namespace

ManifestPlan plan_manifest(const PeImage& img, const char* left_out, bool replace, ManifestWork* work)
{
    ManifestPlan p;
    ManifestWork local;
    ManifestWork& w = work ? *work : local;
    std::string error;
    std::vector<std::span<const std::uint8_t>> texts;
    if (!read_resources(img, w.tree, error) || !resource_data_in_sections(img, w.tree, error)) {
        p.state = ManifestState::unreadable;
        p.problem = error;
        w.tree = ResourceTree{};
    } else {
        for (ResourceData* leaf : process_manifests(w.tree)) {
            std::span<const std::uint8_t> text;
            ManifestSetting setting;
            if (!resource_bytes(img, *leaf, text, error) || !read_manifest_setting(text, setting, error)) {
                p.state = ManifestState::unreadable;
                p.problem = "the program's manifest: " + error;
                break;
            }
            texts.push_back(text);
            w.leaves.push_back(leaf);
            if (setting.present && p.state != ManifestState::with_setting) {
                p.state = ManifestState::with_setting;
                p.value = setting.value;
            } else if (p.state == ManifestState::none) {
                p.state = ManifestState::without_setting;
            }
        }
    }

    if (img.characteristics & kImageFileDll)
        p.why = "a DLL's manifest does not set the process code page";
    else if (left_out)
        p.why = left_out;
    else if (img.dir_count <= kDirResource)
        p.why = "the image has no data directory entry for resources";
    if (!p.why.empty()) {
        p.action = ManifestAction::skip;
        w.leaves.clear();
        return p;
    }
    if (p.state == ManifestState::unreadable) {
        p.action = ManifestAction::refuse;
        p.problem += " (" + std::string(kManifestHint) + ")";
        w.leaves.clear();
        return p;
    }
    if (p.state == ManifestState::none && misplaced_manifest_leaf(w.tree)) {
        p.action = ManifestAction::refuse;
        p.problem = "malformed resource directory: RT_MANIFEST or its ID 1 is a data entry where a table belongs ("
                    + std::string(kManifestHint) + ")";
        w.leaves.clear();
        return p;
    }
    if (p.state == ManifestState::none) {
        p.action = ManifestAction::add;
        w.leaves = {&add_resource(w.tree, kResourceTypeManifest, kProcessManifestId, kManifestLanguage)};
        w.bytes = {minimal_manifest()};
        // A table already holding 65535 IDs has no room for one more.
        if (!check_resource_tree(w.tree, error)) {
            p.action = ManifestAction::refuse;
            p.problem = error + " (" + kManifestHint + ")";
            w.leaves.clear();
            w.bytes.clear();
        }
        return p;
    }
    p.action = ManifestAction::keep;
    std::vector<ResourceData*> changed;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::vector<std::uint8_t> out;
        ManifestEdit edit = ManifestEdit::unchanged;
        if (!set_active_code_page(texts[i], replace, out, edit, error)) {
            p.action = ManifestAction::refuse;
            const std::size_t at = error.find("sets activeCodePage");
            if (at != std::string::npos)
                p.problem = "the program's manifest " + error.substr(at) + " (--replace-code-page sets be-BY"
                            " instead; " + kManifestHint + ")";
            else
                p.problem = "the program's manifest: " + error + " (" + kManifestHint + ")";
            w.leaves.clear();
            w.bytes.clear();
            return p;
        }
        if (edit == ManifestEdit::unchanged)
            continue;
        if (edit == ManifestEdit::replaced)
            p.action = ManifestAction::replace;
        else if (p.action == ManifestAction::keep)
            p.action = ManifestAction::insert;
        changed.push_back(w.leaves[i]);
        w.bytes.push_back(std::move(out));
    }
    w.leaves = changed;
    return p;
}


// Every resource of the input must read back from the bound image with the
// same key and data, but the manifests the binder changed, which must
// read back as the bytes it wrote.
bool verify_resources(const PeImage& img, const ManifestWork& manifest, std::span<const std::uint8_t> out,
                      std::string& why)
{
    if (manifest.leaves.empty())
        return true;
    PeImage b;
    ResourceTree before, after;
    if (!read_pe(out, b, why) || !read_resources(img, before, why) || !read_resources(b, after, why))
        return false;
    const std::vector<Leaf> old_leaves = leaves_of(before), new_leaves = leaves_of(after),
                            want = leaves_of(manifest.tree);
    if (new_leaves.size() != want.size()) {
        why = "the resource count changed";
        return false;
    }
    // The written tree is the old one with the manifests changed and at most
    // one leaf added, in the same order: every other leaf must follow the old
    // leaves one for one (keys may repeat in a crafted tree, so by position).
    std::size_t k = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (new_leaves[i].key != want[i].key || !same_data(*new_leaves[i].data, *want[i].data)) {
            why = "resource " + want[i].key + " does not read back";
            return false;
        }
        auto changed = std::find(manifest.leaves.begin(), manifest.leaves.end(), want[i].data);
        if (changed != manifest.leaves.end()) {
            const std::vector<std::uint8_t>& wrote = manifest.bytes[changed - manifest.leaves.begin()];
            std::span<const std::uint8_t> bytes;
            if (!resource_bytes(b, *new_leaves[i].data, bytes, why)
                || !std::equal(bytes.begin(), bytes.end(), wrote.begin(), wrote.end())) {
                why = "the new manifest does not read back";
                return false;
            }
            if (k < old_leaves.size() && old_leaves[k].key == want[i].key)
                ++k;
            continue;
        }
        if (k >= old_leaves.size() || old_leaves[k].key != want[i].key || !same_data(*old_leaves[k].data, *want[i].data)) {
            why = "resource " + want[i].key + " lost its data";
            return false;
        }
        ++k;
    }
    if (k != old_leaves.size()) {
        why = "a resource was lost";
        return false;
    }
    return true;
}


} // namespace mvbind
