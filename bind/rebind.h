// Rebinding a PE32 image's imports of the profile functions from
// kernel32.dll, user32.dll and gdi32.dll to morvane.dll and its companions,
// and undoing it.
//
// Which names are bound, and to which DLL, is the table of
// common/bound_functions.h: by default every row goes where the table says
// (morvane-nls.dll for the national-language functions by the Win32
// contract, morvane-ui.dll for user32's and gdi32's ANSI text, morvane.dll
// for the rest); --no-ui keeps morvane-ui.dll's rows with the system. With
// `profile_only` only morvane.dll's seventeen are bound, all to
// morvane.dll, and the conversions rule holds.
//
// For an executable the binding also gives the process manifest the
// setting activeCodePage be-BY (see manifest.h): the new section then holds
// a new resource directory whose entries point at the original resource
// data where it is, and the edited or added manifest.
//
// The binder appends a section (.mvbind) with a new import directory: every
// original descriptor is split into runs of consecutive address-table
// slots with the same destination, a run of functions to rebind naming
// morvane.dll or morvane-nls.dll and every other run keeping its DLL. Each new descriptor has its own lookup table and
// copies of its names; its FirstThunk is the original slot, so no code
// moves. The section starts with an undo record: the original bytes of
// every range the binder changed, the original length and a CRC-32 of the
// original file.
#pragma once

#include "manifest_plan.h"
#include "pe_image.h"

#include "bound_functions.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvbind {

// The bindable names and where each goes: common/bound_functions.h, the
// table the DLLs' run-time lookups share. Indexes below are its rows.
inline constexpr int kBindableCount = mvtable::kBoundCount;
inline constexpr int kProfileCount = 17;
inline constexpr char kMorvaneDll[] = "morvane.dll";
inline constexpr char kCompanionDll[] = "morvane-nls.dll";
inline constexpr char kUiDll[] = "morvane-ui.dll";

constexpr std::array<const char*, kBindableCount> bindable_names()
{
    std::array<const char*, kBindableCount> names{};
    for (int i = 0; i < kBindableCount; ++i)
        names[i] = mvtable::kBoundFunctions[i].name;
    return names;
}
// Every name the binder can bind, in the table's order: morvane.dll's
// seventeen first, at the indexes of their ordinals.
inline constexpr std::array<const char*, kBindableCount> kBindableFunctions = bindable_names();
inline constexpr std::span<const char* const> kProfileFunctions(kBindableFunctions.data(), kProfileCount);

// Index of `name` among the seventeen, or -1.
int profile_index(std::string_view name);
// Index of `name` in kBindableFunctions, or -1.
int bindable_index(std::string_view name);
// Whether the default binding sends `name` to morvane-nls.dll.
bool is_companion_function(std::string_view name);

// kernel32.dll, user32.dll or gdi32.dll, in any letter case, with or
// without ".dll".
bool is_system_dll(std::string_view dll);

// A set of bindable functions, one bit per index of kBindableFunctions.
using FunctionSet = std::bitset<kBindableCount>;
inline FunctionSet function_bit(int index) { return FunctionSet().set(static_cast<std::size_t>(index)); }
inline const FunctionSet kAllFunctions = FunctionSet().set();
inline const FunctionSet kProfileSet = [] {
    FunctionSet s;
    for (int i = 0; i < kProfileCount; ++i)
        s.set(static_cast<std::size_t>(i));
    return s;
}();

struct Options {
    bool only_given = false;
    FunctionSet only = 0;
    FunctionSet except = 0;
    bool profile_only = false;    // only the seventeen, all to morvane.dll
    bool conversions = false;     // with profile_only: no conversions rule
    bool strip_signature = false;
    bool allow_appended_data = false;
    bool manifest = true;          // an executable's manifest gets activeCodePage be-BY
    bool replace_code_page = false; // replacing another activeCodePage value
    bool ui = true;                // user32/gdi32 ANSI text to morvane-ui.dll (--no-ui: with the system)
};


// What becomes of one import.
enum class Fate {
    other,            // not a bindable function from kernel32/user32
    to_morvane,       // taken from morvane.dll
    to_companion,     // taken from morvane-nls.dll
    to_ui,            // taken from morvane-ui.dll
    kept_option,      // bindable, left out by --only/--except
    kept_ui,          // morvane-ui.dll's, left with the system by --no-ui
    kept_conversions, // left with the system by the conversions rule
};

inline bool is_rebound(Fate f) { return f == Fate::to_morvane || f == Fate::to_companion || f == Fate::to_ui; }
// The DLL a rebound import comes from, or nullptr.
const char* target_dll(Fate f);

struct ImportFate {
    std::size_t descriptor = 0;
    std::size_t thunk = 0;
    Fate fate = Fate::other;
};

// The decisions for an image under some options, and what to tell the user.
struct Analysis {
    std::vector<std::vector<Fate>> fates; // [descriptor][thunk]
    std::size_t rebind_count = 0;         // to either DLL
    std::size_t morvane_count = 0;
    std::size_t companion_count = 0;
    std::size_t ui_count = 0;
    std::uint64_t appended_bytes = 0;     // after the last section, see analyze()
    bool already_bound = false;
    ManifestPlan manifest;
    std::vector<std::string> warnings;
    std::vector<std::string> notes;
};

Analysis analyze(const PeImage& img, const Options& options);

struct BindResult {
    std::vector<std::uint8_t> output;
    Analysis analysis;
    bool signature_stripped = false;
};

// Plans and writes the bound image. On refusal returns false with `error`
// set to one line (without the file name).
bool bind_image(std::span<const std::uint8_t> input, const Options& options, BindResult& result,
                std::string& error);

// Gives back the file the binder was given, byte for byte.
bool undo_image(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output, std::string& error);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
std::uint32_t crc32(std::span<const std::uint8_t> data);

} // namespace mvbind
