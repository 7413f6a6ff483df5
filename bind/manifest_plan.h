// What binding does with a program's process manifest (RT_MANIFEST, ID 1):
// read its state, decide, make the new manifest's bytes and the resource
// tree that points at them, and check the bound image's resources.
//
// A program gets activeCodePage be-BY (see manifest.h): its embedded
// manifest is edited, or a minimal one is added. The new resource tree is
// the old one with those manifest leaves pointing at new bytes; every other
// leaf keeps its data where it is. A DLL is left alone: its manifest does
// not set the process code page.
#pragma once

#include "pe_image.h"
#include "resources.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mvbind {

// The embedded process manifest (RT_MANIFEST, ID 1) as the binder found it.
enum class ManifestState {
    none,            // no process manifest
    without_setting, // one without activeCodePage
    with_setting,    // one with activeCodePage (value in ManifestPlan::value)
    unreadable,      // a resource tree or a manifest it cannot read (ManifestPlan::problem)
};

// What binding does with the manifest.
enum class ManifestAction {
    skip,     // left as it is: a DLL, --no-manifest, --profile-only (ManifestPlan::why)
    add,      // a minimal manifest with the setting is added
    insert,   // the setting goes into the embedded manifest
    keep,     // the embedded manifest already says be-BY
    replace,  // another value is replaced (--replace-code-page)
    refuse,   // binding is refused (ManifestPlan::problem)
};

struct ManifestPlan {
    ManifestState state = ManifestState::none;
    ManifestAction action = ManifestAction::skip;
    std::string value;   // with_setting: the value found
    std::string problem; // unreadable or refuse: one line
    std::string why;     // skip: the reason, for messages
};

// Whether the bound program's manifest sets activeCodePage be-BY.
inline bool sets_code_page(const ManifestPlan& p)
{
    return p.action == ManifestAction::add || p.action == ManifestAction::insert || p.action == ManifestAction::keep
           || p.action == ManifestAction::replace;
}

// The resource tree to write in the new section and the manifest leaves
// that get new bytes (pointers into `tree`, still at their old data until
// the section's place is known), with those bytes.
struct ManifestWork {
    ResourceTree tree;
    std::vector<ResourceData*> leaves;
    std::vector<std::vector<std::uint8_t>> bytes;
};

// Reads the state of the process manifest and decides what binding does
// with it. `left_out` names the option that leaves the manifest alone
// ("--no-manifest", "--profile-only"), or is null; `replace` lets another
// activeCodePage value be replaced. With `work`, also makes the new bytes.
ManifestPlan plan_manifest(const PeImage& img, const char* left_out, bool replace, ManifestWork* work);

// Whether the bound image `out` reads back with every resource of `img` in
// place and the new manifests' bytes where the tree says; `why` otherwise.
bool verify_resources(const PeImage& img, const ManifestWork& manifest, std::span<const std::uint8_t> out,
                      std::string& why);

} // namespace mvbind
