// Rebinding a PE32 image's imports of the seventeen profile functions from
// kernel32.dll/user32.dll to morvane.dll, and undoing it.
//
// The binder appends a section (.mvbind) with a new import directory: every
// original descriptor is split into runs of consecutive address-table
// slots, a run of functions to rebind naming morvane.dll and every other
// run keeping its DLL. Each new descriptor has its own lookup table and
// copies of its names; its FirstThunk is the original slot, so no code
// moves. The section starts with an undo record: the original bytes of
// every range the binder changed, the original length and a CRC-32 of the
// original file.
#pragma once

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

// Index of `name` among the seventeen, or -1.
int profile_index(std::string_view name);

// kernel32.dll or user32.dll, in any letter case, with or without ".dll".
bool is_system_dll(std::string_view dll);

// A set of the seventeen, one bit per index of kProfileFunctions.
using FunctionSet = std::uint32_t;
inline constexpr FunctionSet kAllFunctions = (1u << kProfileCount) - 1;
inline constexpr FunctionSet function_bit(int index) { return 1u << index; }

struct Options {
    bool only_given = false;
    FunctionSet only = 0;
    FunctionSet except = 0;
    bool conversions = false;
    bool strip_signature = false;
};

// What becomes of one import.
enum class Fate {
    other,          // not one of the seventeen from kernel32/user32
    rebind,         // taken from morvane.dll
    kept_option,    // one of the seventeen, left out by --only/--except
    kept_conversions, // left with the system by the conversions rule
};

struct ImportFate {
    std::size_t descriptor = 0;
    std::size_t thunk = 0;
    Fate fate = Fate::other;
};

// The decisions for an image under some options, and what to tell the user.
struct Analysis {
    std::vector<std::vector<Fate>> fates; // [descriptor][thunk]
    std::size_t rebind_count = 0;
    bool already_bound = false;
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
