// morvane-bind's reader and writer on any file. The first four bytes pick
// the options (flags: 1 conversions, 2 strip-signature, 4 an --only set,
// 8 an --except set, 16 profile-only, 32 allow-appended-data, 64
// no-manifest, 128 replace-code-page; then a 24-bit mask the two sets come
// from, whose top bit also picks no-ui); the rest is the file, in a heap block of exactly its size.
//
// For every input the binder either refuses with one line, or writes an
// image that
//   - the reader accepts again, with every import of the input in its old
//     address-table slot under the same name, from morvane.dll or
//     morvane-nls.dll exactly when the binder said it rebound it there
//     (only the seventeen to morvane.dll, only the companion's names to
//     morvane-nls.dll, nothing to it under profile-only), from its old DLL
//     otherwise;
//   - carries a correct checksum when the input had one;
//   - when the binder says it set the manifest's code page, has process
//     manifests that all read back with activeCodePage be-BY, and
//     otherwise keeps its resource directory entry;
//   - a second bind refuses as already bound;
//   - --undo turns back into the exact input.
// --undo and the listing's analysis run on the raw input too.
#include "fuzz_input.h"
#include "fuzz_messages.h"

#include "manifest.h"
#include "pe_image.h"
#include "rebind.h"
#include "resources.h"

#include <map>
#include <string>
#include <vector>

namespace {

bool is_be_by(const std::string& v)
{
    const char* want = mvbind::kActiveCodePageValue;
    if (v.size() != 5)
        return false;
    for (size_t i = 0; i < 5; ++i)
        if ((v[i] | 0x20) != (want[i] | 0x20))
            return false;
    return true;
}

void check_manifest(const mvbind::PeImage& img, const mvbind::PeImage& b, const mvbind::ManifestPlan& plan)
{
    using mvbind::ManifestAction;
    const mvbind::DataDir& before = img.dirs[mvbind::kDirResource];
    const mvbind::DataDir& after = b.dirs[mvbind::kDirResource];
    if (plan.action == ManifestAction::skip || plan.action == ManifestAction::keep) {
        if (before.rva != after.rva || before.size != after.size)
            fail("resource directory moved though the manifest stays");
        return;
    }
    if (plan.action == ManifestAction::refuse)
        fail("bound though the manifest plan refuses");
    if ((img.characteristics & mvbind::kImageFileDll) != 0)
        fail("a DLL's manifest was changed");
    mvbind::ResourceTree tree;
    std::string error;
    if (!mvbind::read_resources(b, tree, error))
        fail("bound resource directory does not read:", error);
    std::vector<mvbind::ResourceData*> manifests = mvbind::process_manifests(tree);
    if (manifests.empty())
        fail("no process manifest after binding");
    for (mvbind::ResourceData* m : manifests) {
        std::span<const uint8_t> bytes;
        mvbind::ManifestSetting setting;
        if (!mvbind::resource_bytes(b, *m, bytes, error) || !mvbind::read_manifest_setting(bytes, setting, error))
            fail("bound manifest does not read:", error);
        if (!setting.present || !is_be_by(setting.value))
            fail("bound manifest without activeCodePage be-BY", setting.value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    uint8_t flags = take_u8(in);
    uint32_t mask = take_u8(in) | (take_u8(in) << 8) | (take_u8(in) << 16);
    mvbind::Options options;
    options.conversions = flags & 1;
    options.strip_signature = flags & 2;
    options.profile_only = flags & 16;
    options.allow_appended_data = flags & 32;
    options.manifest = !(flags & 64);
    options.replace_code_page = flags & 128;
    options.ui = !(mask & 0x800000);
    // The mask repeated reaches every bit of the set.
    mvbind::FunctionSet wide;
    for (std::size_t shift = 0; shift < wide.size(); shift += 24)
        wide |= mvbind::FunctionSet(mask) << shift;
    if (flags & 4) {
        options.only_given = true;
        options.only = wide & mvbind::kAllFunctions;
    }
    if (flags & 8)
        options.except = (wide >> 7) & mvbind::kAllFunctions;

    uint8_t* copy = exact_copy(in.data, in.size);
    std::span<const uint8_t> file(copy, in.size);

    mvbind::PeImage img;
    std::string error;
    bool readable = mvbind::read_pe(file, img, error);
    if (!readable)
        check_one_line(error, "reader error");
    else
        (void)mvbind::analyze(img, options);

    std::vector<uint8_t> undone;
    if (!mvbind::undo_image(file, undone, error))
        check_one_line(error, "undo error on the input");

    mvbind::BindResult result;
    if (!mvbind::bind_image(file, options, result, error)) {
        check_one_line(error, "bind error");
        if (!result.output.empty())
            fail("refusal with output");
        // The binder's own read-back check must never be what stops it:
        // every case it catches should have been refused earlier, by name.
        if (error.rfind("refusing to write", 0) == 0)
            fail("bound image did not read back:", error);
        free(copy);
        return 0;
    }
    if (!readable)
        fail("bound an image the reader refuses");

    const std::vector<uint8_t>& out = result.output;
    mvbind::PeImage b;
    if (!mvbind::read_pe(out, b, error))
        fail("reader refuses the bound image:", error);

    std::map<uint32_t, std::pair<const mvbind::ImportDescriptor*, const mvbind::Thunk*>> slots;
    size_t bound_slots = 0;
    for (const auto& d : b.imports)
        for (const auto& t : d.thunks) {
            if (!slots.emplace(t.slot_rva, std::make_pair(&d, &t)).second)
                fail("a slot imported twice");
            ++bound_slots;
        }
    size_t moved = 0, input_slots = 0;
    for (size_t i = 0; i < img.imports.size(); ++i) {
        const auto& d = img.imports[i];
        for (size_t j = 0; j < d.thunks.size(); ++j) {
            const auto& t = d.thunks[j];
            ++input_slots;
            auto it = slots.find(t.slot_rva);
            if (it == slots.end())
                fail("slot lost");
            const auto& n = *it->second.second;
            if (n.by_ordinal != t.by_ordinal || n.ordinal != t.ordinal || n.name != t.name)
                fail("slot renamed", t.name + " -> " + n.name);
            const mvbind::Fate fate = result.analysis.fates[i][j];
            const bool rebound = mvbind::is_rebound(fate);
            const std::string& dll = it->second.first->dll;
            if (rebound && dll != mvbind::target_dll(fate))
                fail("rebound slot not from its target DLL", t.name);
            if (!rebound && dll != d.dll)
                fail("kept slot moved", t.name);
            if (rebound) {
                ++moved;
                if (t.by_ordinal || !mvbind::is_system_dll(d.dll))
                    fail("rebound an import by ordinal or from another DLL", d.dll + "!" + t.name);
                const bool companion = mvbind::is_companion_function(t.name);
                const bool profile = mvbind::profile_index(t.name) >= 0;
                if (fate == mvbind::Fate::to_companion && (options.profile_only || !companion))
                    fail("rebound to morvane-nls.dll what it does not export", t.name);
                if (fate == mvbind::Fate::to_morvane && (!profile || (companion && !options.profile_only)))
                    fail("rebound to morvane.dll what belongs elsewhere", t.name);
                const int row = mvbind::bindable_index(t.name);
                const bool ui = row >= 0 && mvtable::kBoundFunctions[row].to == mvtable::To::ui;
                if ((fate == mvbind::Fate::to_ui) != (ui && !options.profile_only && options.ui))
                    fail("morvane-ui.dll's names rebound other than the table and --no-ui say", t.name);
            }
            if (n.iat_value != n.value)
                fail("slot not unbound", t.name);
        }
    }
    if (input_slots != bound_slots || moved != result.analysis.rebind_count || moved == 0)
        fail("import counts differ");
    if (img.checksum != 0 && b.checksum != mvbind::pe_checksum(out, b.opt_offset + mvbind::kOptCheckSum))
        fail("checksum");
    if (b.dirs[mvbind::kDirSecurity].size != 0)
        fail("signature kept");
    check_manifest(img, b, result.analysis.manifest);

    mvbind::BindResult again;
    if (mvbind::bind_image(out, options, again, error) || error.rfind("already bound by morvane-bind", 0) != 0)
        fail("second bind not refused as already bound:", error);

    if (!mvbind::undo_image(out, undone, error))
        fail("undo refused:", error);
    if (undone.size() != file.size() || !std::equal(undone.begin(), undone.end(), file.begin()))
        fail("undo differs from the input");
    free(copy);
    return 0;
}
