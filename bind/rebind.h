// Rebinding a PE32 image's imports of the profile functions from
// kernel32.dll/user32.dll to morvane.dll and morvane-nls.dll, and undoing it.
//
// By default the seventeen functions of morvane.dll and the twenty-one of
// its companion morvane-nls.dll are bound: the companion's names (among
// them MultiByteToWideChar, WideCharToMultiByte and GetLocaleInfoA, which
// it routes by code page and locale) to morvane-nls.dll, the other
// fourteen of the seventeen to morvane.dll. With `profile_only` only the
// seventeen are bound, all to morvane.dll, and the conversions rule holds.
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

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mvbind {

inline constexpr int kProfileCount = 17;
extern const char* const kProfileFunctions[kProfileCount];
inline constexpr char kMorvaneDll[] = "morvane.dll";

// morvane-nls.dll's exports, by ordinal (1 first).
inline constexpr int kCompanionCount = 21;
extern const char* const kCompanionFunctions[kCompanionCount];
inline constexpr char kCompanionDll[] = "morvane-nls.dll";

// Every name the binder can bind: the seventeen first (same indexes as
// kProfileFunctions), then the companion's names that are not among them.
inline constexpr int kBindableCount = 35;
extern const char* const kBindableFunctions[kBindableCount];
// The companion wraps three of the seventeen: MultiByteToWideChar,
// WideCharToMultiByte and GetLocaleInfoA.
static_assert(kBindableCount == kProfileCount + kCompanionCount - 3);
static_assert(kBindableCount <= 64, "FunctionSet has one bit per bindable function");

// Index of `name` among the seventeen, or -1.
int profile_index(std::string_view name);
// Index of `name` in kBindableFunctions, or -1.
int bindable_index(std::string_view name);
// Whether morvane-nls.dll exports `name`.
bool is_companion_function(std::string_view name);

// kernel32.dll or user32.dll, in any letter case, with or without ".dll".
bool is_system_dll(std::string_view dll);

// A set of bindable functions, one bit per index of kBindableFunctions.
using FunctionSet = std::uint64_t;
inline constexpr FunctionSet kAllFunctions = (FunctionSet(1) << kBindableCount) - 1;
inline constexpr FunctionSet kProfileSet = (FunctionSet(1) << kProfileCount) - 1;
inline constexpr FunctionSet function_bit(int index) { return FunctionSet(1) << index; }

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
};


// What becomes of one import.
enum class Fate {
    other,            // not a bindable function from kernel32/user32
    to_morvane,       // taken from morvane.dll
    to_companion,     // taken from morvane-nls.dll
    kept_option,      // bindable, left out by --only/--except
    kept_conversions, // left with the system by the conversions rule
};

inline bool is_rebound(Fate f) { return f == Fate::to_morvane || f == Fate::to_companion; }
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
