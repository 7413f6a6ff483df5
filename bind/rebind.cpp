// Planning, writing and undoing the new import directory.
#include "rebind.h"

#include "resources.h"
#include "system_answered.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace mvbind {

namespace {

constexpr int kMultiByteToWideChar = 11;
constexpr int kWideCharToMultiByte = 12;
constexpr int kGetLocaleInfoA = 14;
static_assert(mvtable::same_name(mvtable::kBoundFunctions[kMultiByteToWideChar].name, "MultiByteToWideChar"));
static_assert(mvtable::same_name(mvtable::kBoundFunctions[kWideCharToMultiByte].name, "WideCharToMultiByte"));
static_assert(mvtable::same_name(mvtable::kBoundFunctions[kGetLocaleInfoA].name, "GetLocaleInfoA"));
const FunctionSet kConversions = function_bit(kMultiByteToWideChar) | function_bit(kWideCharToMultiByte);

// Imports that tell a runtime the system's code page: when a host has them,
// its runtime passes that number (1252, 437...) to the UTF-16 conversions,
// which morvane.dll refuses.
const char* const kCodePageQueries[] = {
    "GetACP", "GetOEMCP", "GetCPInfo", "GetCPInfoExA", "GetCPInfoExW", "GetConsoleCP", "GetConsoleOutputCP",
};

// The DLLs whose functions common/system_answered.h's lists name.
bool is_text_dll(std::string_view dll)
{
    std::string s;
    for (char c : dll)
        s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s == "kernel32" || s == "user32" || s == "gdi32" || s == "advapi32" || s == "shell32"
        || s == "comdlg32";
}

// Section characteristics: initialized data, readable.
constexpr std::uint32_t kBindSectionFlags = 0x40000040;
constexpr char kUndoMagic[8] = {'M', 'V', 'B', 'I', 'N', 'D', 'U', '1'};
constexpr std::uint32_t kUndoHeaderSize = 24;

template <std::size_t N>
bool in_list(const char* const (&list)[N], std::string_view name)
{
    for (const char* s : list)
        if (name == s)
            return true;
    return false;
}

std::uint64_t align_up(std::uint64_t v, std::uint64_t a) { return (v + a - 1) & ~(a - 1); }

void add_unique(std::vector<std::string>& list, std::string s)
{
    if (std::find(list.begin(), list.end(), s) == list.end())
        list.push_back(std::move(s));
}

std::string join(const std::vector<std::string>& items, const char* separator = ", ")
{
    std::string s;
    for (const std::string& item : items) {
        if (!s.empty())
            s += separator;
        s += item;
    }
    return s;
}

struct Range {
    std::uint32_t offset;
    std::uint32_t length;
};

// Consecutive slots of one descriptor with the same destination: `dll` is
// morvane.dll, morvane-nls.dll or nullptr for the descriptor's own DLL.
struct Run {
    std::size_t descriptor;
    std::size_t first;
    std::size_t count;
    const char* dll;
};

void append32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

// The record --undo reads back: magic, record size, original length, CRC-32
// of the original, range count, then each range's offset, length and
// original bytes, padded to 4.
std::vector<std::uint8_t> undo_record(std::span<const std::uint8_t> input, std::uint32_t original_length,
                                      const std::vector<Range>& ranges)
{
    std::vector<std::uint8_t> rec(kUndoMagic, kUndoMagic + 8);
    append32(rec, 0);
    append32(rec, original_length);
    append32(rec, crc32(input));
    append32(rec, static_cast<std::uint32_t>(ranges.size()));
    for (const Range& r : ranges) {
        append32(rec, r.offset);
        append32(rec, r.length);
        rec.insert(rec.end(), input.begin() + r.offset, input.begin() + r.offset + r.length);
        while (rec.size() % 4)
            rec.push_back(0);
    }
    put32(rec, 8, static_cast<std::uint32_t>(rec.size()));
    return rec;
}

// The bound image must read back with every import in its slot, from the
// DLL planned, and --undo must give back the input. Anything else is a
// case the checks before missed; refusing then is better than writing it.
bool verify(std::span<const std::uint8_t> input, const PeImage& img, const Analysis& a,
            std::span<const std::uint8_t> out, std::string& why)
{
    PeImage b;
    if (!read_pe(out, b, why))
        return false;
    std::vector<std::pair<std::uint32_t, const Thunk*>> slots;
    for (const ImportDescriptor& d : b.imports)
        for (const Thunk& t : d.thunks)
            slots.push_back({t.slot_rva, &t});
    std::sort(slots.begin(), slots.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    std::map<std::uint32_t, const std::string*> dll_of;
    for (const ImportDescriptor& d : b.imports)
        for (const Thunk& t : d.thunks)
            dll_of[t.slot_rva] = &d.dll;
    std::size_t total = 0;
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        for (std::size_t j = 0; j < d.thunks.size(); ++j) {
            const Thunk& t = d.thunks[j];
            ++total;
            auto it = std::lower_bound(slots.begin(), slots.end(), t.slot_rva,
                                       [](const auto& x, std::uint32_t r) { return x.first < r; });
            if (it == slots.end() || it->first != t.slot_rva) {
                why = "slot " + hex(t.slot_rva) + " lost its import";
                return false;
            }
            const Thunk& n = *it->second;
            if (n.by_ordinal != t.by_ordinal || n.ordinal != t.ordinal || n.name != t.name) {
                why = "slot " + hex(t.slot_rva) + " names another import";
                return false;
            }
            const char* target = target_dll(a.fates[i][j]);
            const std::string want = target ? std::string(target) : d.dll;
            if (*dll_of[t.slot_rva] != want) {
                why = "slot " + hex(t.slot_rva) + " imports from " + printable(*dll_of[t.slot_rva]);
                return false;
            }
        }
    }
    if (slots.size() != total) {
        why = "the import count changed";
        return false;
    }
    std::vector<std::uint8_t> back;
    if (!undo_image(out, back, why))
        return false;
    if (back.size() != input.size() || !std::equal(back.begin(), back.end(), input.begin())) {
        why = "undo does not give back the input";
        return false;
    }
    return true;
}

} // namespace

int profile_index(std::string_view name)
{
    for (int i = 0; i < kProfileCount; ++i)
        if (name == kProfileFunctions[i])
            return i;
    return -1;
}

int bindable_index(std::string_view name)
{
    for (int i = 0; i < kBindableCount; ++i)
        if (name == kBindableFunctions[i])
            return i;
    return -1;
}

bool is_companion_function(std::string_view name)
{
    int i = bindable_index(name);
    return i >= 0 && mvtable::kBoundFunctions[i].to == mvtable::To::nls;
}

const char* target_dll(Fate f)
{
    switch (f) {
    case Fate::to_morvane: return kMorvaneDll;
    case Fate::to_companion: return kCompanionDll;
    case Fate::to_ui: return kUiDll;
    default: return nullptr;
    }
}

bool is_system_dll(std::string_view dll)
{
    std::string s;
    for (char c : dll)
        s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (s.size() > 4 && s.compare(s.size() - 4, 4, ".dll") == 0)
        s.resize(s.size() - 4);
    return s == "kernel32" || s == "user32" || s == "gdi32";
}

std::uint32_t crc32(std::span<const std::uint8_t> data)
{
    std::uint32_t crc = 0xffffffffu;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

namespace {

// Bytes after the file data of the last section: an installer's or a
// self-extractor's payload, debug data. A certificate at the end is not
// counted, since it is refused or stripped, nor a COFF symbol table and its
// string table right after the sections (mingw leaves them in programs),
// which the file header's pointer still finds.
std::uint64_t appended_bytes(const PeImage& img)
{
    std::uint64_t data_end = img.size_of_headers;
    for (const Section& sec : img.sections)
        if (sec.raw_size != 0)
            data_end = std::max<std::uint64_t>(data_end, std::uint64_t(sec.raw_offset) + sec.raw_size);
    std::uint64_t file_end = img.file.size();
    const DataDir& cert = img.dirs[kDirSecurity];
    const bool certificate_ends = img.dir_count > kDirSecurity && cert.size != 0 && cert.rva >= data_end
                                  && cert.rva < file_end;
    if (certificate_ends)
        file_end = cert.rva;
    const std::uint32_t symbols = get32(img.file, img.coff_offset + 8);
    const std::uint32_t symbol_count = get32(img.file, img.coff_offset + 12);
    if (symbols == data_end && symbols < file_end) {
        const std::uint64_t strings = std::uint64_t(symbols) + std::uint64_t(symbol_count) * 18;
        if (strings + 4 <= file_end) {
            const std::uint64_t strings_end = strings + std::max<std::uint32_t>(get32(img.file, strings), 4);
            if (strings_end <= file_end)
                data_end = strings_end;
        }
    }
    // The certificate table starts on an 8-byte boundary: the padding up
    // to it is the certificate's, not appended data.
    if (certificate_ends && file_end <= align_up(data_end, 8))
        return 0;
    return file_end > data_end ? file_end - data_end : 0;
}

// Where a bindable function goes: with profile_only the seventeen go to
// morvane.dll and the other names stay; otherwise each goes where the
// table says, and --no-ui keeps morvane-ui.dll's names with the system.
Fate destination(int index, const Options& options)
{
    const mvtable::BoundFunction& f = mvtable::kBoundFunctions[index];
    if (options.profile_only)
        return f.profile ? Fate::to_morvane : Fate::other;
    switch (f.to) {
    case mvtable::To::morvane: return Fate::to_morvane;
    case mvtable::To::nls: return Fate::to_companion;
    case mvtable::To::ui: return options.ui ? Fate::to_ui : Fate::kept_ui;
    }
    return Fate::other;
}

// The option that leaves the manifest alone, if any.
const char* manifest_left_out(const Options& options)
{
    if (options.profile_only)
        return "--profile-only";
    return options.manifest ? nullptr : "--no-manifest";
}

} // namespace

Analysis analyze(const PeImage& img, const Options& options)
{
    Analysis a;
    a.already_bound = find_section(img, kBindSectionName) >= 0;
    const bool profile_only = options.profile_only;
    const FunctionSet universe = profile_only ? kProfileSet : kAllFunctions;

    std::vector<std::string> queries;
    for (const ImportDescriptor& d : img.imports)
        for (const Thunk& t : d.thunks)
            if (!t.by_ordinal && in_list(kCodePageQueries, t.name))
                add_unique(queries, t.name);

    FunctionSet selected = (options.only_given ? options.only : kAllFunctions) & ~options.except & universe;
    // The conversions rule guards morvane.dll's conversions, which accept
    // only 0 and 1251; the companion routes every other code page to the
    // system, so it holds only when binding the seventeen alone.
    bool rule = profile_only && !queries.empty() && !options.conversions;
    FunctionSet forced = options.only_given ? options.only & kConversions : FunctionSet();

    std::vector<std::string> ordinals, answered, conversions, kept_conversions, machine_text;
    bool locale_rebound = false;
    a.fates.resize(img.imports.size());
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        bool system = is_system_dll(d.dll);
        a.fates[i].assign(d.thunks.size(), Fate::other);
        if (!is_text_dll(d.dll))
            continue;
        for (std::size_t j = 0; j < d.thunks.size(); ++j) {
            const Thunk& t = d.thunks[j];
            if (t.by_ordinal) {
                if (system)
                    add_unique(ordinals, d.dll + " #" + std::to_string(t.ordinal));
                continue;
            }
            int index = system ? bindable_index(t.name) : -1;
            Fate& fate = a.fates[i][j];
            if (index >= 0 && universe[index]) {
                if (!selected[index]) {
                    fate = Fate::kept_option;
                } else if (rule && kConversions[index] && !forced[index]) {
                    fate = Fate::kept_conversions;
                    add_unique(kept_conversions, t.name);
                } else {
                    fate = destination(index, options);
                    if (is_rebound(fate)) {
                        ++a.rebind_count;
                        ++(fate == Fate::to_morvane ? a.morvane_count
                           : fate == Fate::to_companion ? a.companion_count : a.ui_count);
                    }
                    if (fate == Fate::to_morvane && kConversions[index])
                        add_unique(conversions, t.name);
                    if (fate == Fate::to_morvane && index == kGetLocaleInfoA)
                        locale_rebound = true;
                }
            }
            if (!is_rebound(fate) && in_list(mvtable::kSystemAnswered, t.name))
                add_unique(answered, d.dll + "!" + t.name);
            if (!is_rebound(fate) && in_list(mvtable::kMachineText, t.name))
                add_unique(machine_text, d.dll + "!" + t.name);
        }
    }

    std::vector<std::string> delayed;
    for (const DelayImport& d : img.delay_imports) {
        if (!is_system_dll(d.dll))
            continue;
        for (const Thunk& t : d.thunks) {
            if (t.by_ordinal) {
                add_unique(ordinals, d.dll + " #" + std::to_string(t.ordinal) + " (delay-load)");
                continue;
            }
            int index = bindable_index(t.name);
            if (index >= 0 && universe[index])
                add_unique(delayed, d.dll + "!" + t.name);
        }
    }

    if (!delayed.empty())
        a.warnings.push_back("delay-load imports are not rebound (only the import directory is rewritten): "
                             + join(delayed));
    if (!ordinals.empty())
        a.warnings.push_back("imports by ordinal from kernel32/user32 are not rebound (only imports by name are): "
                             + join(ordinals));
    if (!answered.empty())
        a.warnings.push_back("these imports keep answering from the system, not from the Belarusian profile"
                             " (beyond the bound set: console code pages, W functions, user32 and gdi32 ANSI"
                             " text): " + join(answered));
    a.manifest = plan_manifest(img, manifest_left_out(options), options.replace_code_page, nullptr);
    if (!machine_text.empty() && a.rebind_count != 0)
        a.warnings.push_back("the program now reads its ANSI text as code page 1251, but these system functions"
                             " hand it text in the machine's ANSI code page (file names, the command line, the"
                             " environment, window text), which reads right only on a 1251 machine"
                             + std::string(sets_code_page(a.manifest) ? " or, through the manifest's activeCodePage, on"
                                                           " Windows 11 and Windows Server 2022"
                                                         : "")
                             + ": " + join(machine_text));
    if (!conversions.empty())
        a.warnings.push_back(join(conversions) + (conversions.size() > 1 ? " now come" : " now comes")
                             + " from morvane.dll, which accepts only code pages 0 and 1251: a host converting"
                               " UTF-8 or OEM text through them gets 0 (--except "
                             + join(conversions, ",") + " keeps them with the system)");
    if (locale_rebound)
        a.warnings.push_back("GetLocaleInfoA now comes from morvane.dll, which answers only Belarusian locale"
                             " identifiers: calls with LOCALE_USER_DEFAULT get 0");
    a.appended_bytes = appended_bytes(img);
    if (a.appended_bytes != 0 && options.allow_appended_data)
        a.warnings.push_back("the file holds " + std::to_string(a.appended_bytes)
                             + " bytes after its last section (an overlay, such as an installer's payload);"
                               " the new section is written after them, so a program that finds that data"
                               " at the end of its file will not find it there");
    const DataDir& bound = img.dirs[kDirBoundImport];
    if (img.dir_count > kDirBoundImport && bound.size != 0) {
        std::string where = bound.rva >= img.section_table_end() && bound.rva < img.size_of_headers
                                ? " (after the section table, where the new section header goes)"
                                : "";
        a.notes.push_back("the bound-import directory at " + hex(bound.rva) + where
                          + " is cleared: the loader then looks up every import by name at start-up");
    }
    if (!kept_conversions.empty()) {
        std::string names = join(kept_conversions, " and ");
        a.notes.push_back(names + (kept_conversions.size() > 1 ? " stay" : " stays")
                          + " with the system because the image imports " + join(queries)
                          + ": its runtime passes that code page, which morvane.dll refuses;"
                            " --conversions (or naming them in --only) rebinds them");
    }
    return a;
}

namespace {

// The images the binder does not touch, each with the reason in one line;
// an empty string when it binds.
std::string refusal(const PeImage& img, const Options& options, const Analysis& a)
{
    if (img.dirs[kDirComDescriptor].rva != 0)
        return ".NET image (COM descriptor directory present): its managed code does not call through the"
               " import table";
    if (a.already_bound)
        return "already bound by morvane-bind (it has a .mvbind section); --undo gives back the original";
    if (img.dirs[kDirSecurity].size != 0 && !options.strip_signature)
        return "signed image (security directory present): binding would break the signature;"
               " --strip-signature removes it";
    if (a.rebind_count == 0)
        return options.profile_only ? "nothing to rebind: no selected import by name of the seventeen functions"
                                      " from kernel32.dll or user32.dll"
                                    : "nothing to rebind: no selected import by name of the functions of"
                                      " morvane.dll or morvane-nls.dll from kernel32.dll or user32.dll";
    if (a.appended_bytes != 0 && !options.allow_appended_data)
        return "the file holds " + std::to_string(a.appended_bytes)
               + " bytes after its last section, as an installer or a self-extractor carries its payload:"
                 " bind the installed program instead (--allow-appended-data binds it anyway)";
    if (a.manifest.action == ManifestAction::refuse)
        return a.manifest.problem;
    return {};
}

// Where the new section header goes: the 40 bytes after the section table,
// below every section's data and address, free (or held by the
// bound-import directory, which is cleared), and SizeOfHeaders grown to
// cover them when it must.
struct HeaderRoom {
    std::uint32_t table_end = 0;   // the new header's offset
    std::uint64_t header_end = 0;  // and its end
    std::uint64_t new_headers = 0; // SizeOfHeaders afterwards
};

bool find_header_room(const PeImage& img, HeaderRoom& room, std::string& error)
{
    std::span<const std::uint8_t> input = img.file;
    room.table_end = img.section_table_end();
    room.header_end = std::uint64_t(room.table_end) + kSectionHeaderSize;
    std::uint64_t limit = input.size();
    for (const Section& s : img.sections) {
        if (s.raw_size != 0)
            limit = std::min<std::uint64_t>(limit, s.raw_offset);
        limit = std::min<std::uint64_t>(limit, s.rva);
    }
    if (img.sections.size() >= 0xffff || room.header_end > limit) {
        error = "no room for a section header (the section table ends at " + hex(room.table_end)
                + " and section data begins at " + hex(limit) + ")";
        return false;
    }
    const DataDir& bound = img.dirs[kDirBoundImport];
    for (std::uint32_t k = room.table_end; k < room.header_end; ++k) {
        bool in_bound = bound.rva != 0 && k >= bound.rva && k - bound.rva < bound.size;
        if (input[k] != 0 && !in_bound) {
            error = "no room for a section header (the 40 bytes after the section table at " + hex(room.table_end)
                    + " are in use)";
            return false;
        }
    }
    room.new_headers = std::max<std::uint64_t>(img.size_of_headers, align_up(room.header_end, img.file_alignment));
    if (room.new_headers > limit && room.new_headers != img.size_of_headers) {
        error = "no room for a section header (SizeOfHeaders cannot grow to " + hex(room.new_headers)
                + " below section data at " + hex(limit) + ")";
        return false;
    }
    return true;
}

// How much of the input the output keeps: all of it, or up to the
// certificate when a signature being stripped ends the file.
std::uint32_t kept_length(const PeImage& img, const HeaderRoom& room)
{
    const DataDir& security = img.dirs[kDirSecurity];
    std::uint64_t raw_end = 0;
    for (const Section& s : img.sections)
        if (s.raw_size != 0)
            raw_end = std::max<std::uint64_t>(raw_end, std::uint64_t(s.raw_offset) + s.raw_size);
    if (security.size != 0 && security.rva >= std::max<std::uint64_t>(raw_end, room.header_end)
        && align_up(std::uint64_t(security.rva) + security.size, 8) >= img.file.size())
        return security.rva;
    return static_cast<std::uint32_t>(img.file.size());
}

// Runs of consecutive slots with the same destination; an empty
// descriptor keeps a run of its own.
std::vector<Run> plan_runs(const PeImage& img, const Analysis& a)
{
    std::vector<Run> runs;
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        if (d.thunks.empty()) {
            runs.push_back({i, 0, 0, nullptr});
            continue;
        }
        for (std::size_t j = 0; j < d.thunks.size(); ++j) {
            const char* dll = target_dll(a.fates[i][j]);
            if (j == 0 || runs.back().dll != dll)
                runs.push_back({i, j, 0, dll});
            ++runs.back().count;
        }
    }
    return runs;
}

// The bytes of the input the binder changes, whose originals the undo
// record keeps: header fields, directory entries, the new header's place,
// every address-table slot (by file offset, in `slot_offsets`), and a
// certificate cut off.
bool changed_ranges(const PeImage& img, const HeaderRoom& room, std::uint32_t base_length, bool resources,
                    std::vector<Range>& ranges, std::vector<std::vector<std::uint32_t>>& slot_offsets,
                    std::string& error)
{
    const std::uint32_t opt = img.opt_offset;
    const DataDir& bound = img.dirs[kDirBoundImport];
    ranges = {
        {img.coff_offset + 2, 2},
        {opt + kOptSizeOfInitializedData, 4},
        {opt + kOptSizeOfImage, 4},
        {opt + kOptSizeOfHeaders, 4},
        {opt + kOptCheckSum, 4},
        {img.dir_offset(kDirImport), 8},
    };
    if (img.dir_count > kDirBoundImport && (bound.rva != 0 || bound.size != 0))
        ranges.push_back({img.dir_offset(kDirBoundImport), 8});
    if (img.dirs[kDirSecurity].size != 0)
        ranges.push_back({img.dir_offset(kDirSecurity), 8});
    if (resources)
        ranges.push_back({img.dir_offset(kDirResource), 8});
    ranges.push_back({room.table_end, kSectionHeaderSize});
    slot_offsets.assign(img.imports.size(), {});
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        const ImportDescriptor& d = img.imports[i];
        for (const Thunk& t : d.thunks) {
            std::uint32_t off = 0;
            if (!rva_to_offset(img, t.slot_rva, 4, off) || off < room.header_end || off + 4 > base_length) {
                error = "malformed: address table of " + printable(d.dll) + " lies in the headers or the certificate";
                return false;
            }
            slot_offsets[i].push_back(off);
            if (ranges.back().offset + ranges.back().length == off && ranges.back().offset >= room.header_end)
                ranges.back().length += 4;
            else
                ranges.push_back({off, 4});
        }
    }
    if (base_length < img.file.size())
        ranges.push_back({base_length, static_cast<std::uint32_t>(img.file.size() - base_length)});
    return true;
}

// The delay-load directory stays where it is and is read again from the
// bound image; none of its bytes may be among those rewritten.
bool delay_load_untouched(const PeImage& img, const std::vector<Range>& ranges, std::string& error)
{
    if (img.delay_extents.empty())
        return true;
    // The rewritten bytes as sorted disjoint intervals [begin, end).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const Range& r : ranges)
        spans.push_back({r.offset, std::uint64_t(r.offset) + r.length});
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> merged;
    for (const auto& sp : spans) {
        if (!merged.empty() && sp.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, sp.second);
        else
            merged.push_back(sp);
    }
    for (const Extent& e : img.delay_extents) {
        std::uint64_t a = e.offset, b = a + e.length;
        // The last interval starting before b overlaps [a, b) when it ends
        // after a.
        auto it = std::lower_bound(merged.begin(), merged.end(), std::make_pair(b, std::uint64_t(0)));
        if (it != merged.begin() && (it - 1)->second > a) {
            error = "malformed: the delay-load directory overlaps the headers or address tables the binder"
                    " rewrites (at " + hex(e.offset) + ")";
            return false;
        }
    }
    return true;
}

// Offsets inside the new section: undo record, descriptors, lookup tables,
// DLL names, hint/name entries, then, when the manifest changes, the
// resource directory and the manifests' bytes; and where the section goes
// in the image and the file.
struct SectionLayout {
    std::uint64_t size = 0;            // of the section's contents
    std::uint64_t descriptors_at = 0;
    std::vector<std::uint64_t> lookup_at;           // per run
    std::map<std::string, std::uint64_t> dll_at;    // per DLL name
    std::vector<std::vector<std::uint64_t>> name_at; // [descriptor][thunk]
    std::uint64_t resources_at = 0;
    std::uint64_t resources_size = 0;               // 0: the resource directory stays
    std::vector<std::uint64_t> manifest_at;         // per ManifestWork leaf
    std::uint32_t rva = 0;
    std::uint64_t raw_offset = 0;
    std::uint64_t raw_size = 0;
};

std::string run_dll(const PeImage& img, const Run& run)
{
    return run.dll ? std::string(run.dll) : img.imports[run.descriptor].dll;
}

bool lay_out_section(const PeImage& img, const std::vector<Run>& runs, std::size_t record_size,
                     const ManifestWork& manifest, const HeaderRoom& room, std::uint32_t base_length,
                     SectionLayout& l, std::string& error)
{
    std::uint64_t size = align_up(record_size, 4);
    l.descriptors_at = size;
    size += kImportDescriptorSize * (runs.size() + 1);
    l.lookup_at.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        l.lookup_at[r] = size;
        size += 4 * (runs[r].count + 1);
    }
    for (const Run& run : runs) {
        std::string dll = run_dll(img, run);
        if (l.dll_at.emplace(dll, size).second)
            size += dll.size() + 1;
    }
    l.name_at.assign(img.imports.size(), {});
    for (std::size_t i = 0; i < img.imports.size(); ++i) {
        for (const Thunk& t : img.imports[i].thunks) {
            size = align_up(size, 2);
            l.name_at[i].push_back(size);
            if (!t.by_ordinal)
                size += 2 + t.name.size() + 1;
        }
    }
    if (!manifest.leaves.empty()) {
        l.resources_at = size = align_up(size, 8);
        l.resources_size = resource_directory_size(manifest.tree);
        size += l.resources_size;
        for (const std::vector<std::uint8_t>& bytes : manifest.bytes) {
            size = align_up(size, 8);
            l.manifest_at.push_back(size);
            size += bytes.size();
        }
    }
    l.size = size;

    // The new section follows the last one without a gap: the Windows
    // loader refuses images whose sections are not adjacent. A section of
    // size 0 still takes its address (the reader wants the next one above
    // it).
    std::uint64_t image_end = room.new_headers;
    for (const Section& s : img.sections)
        image_end = std::max({image_end, std::uint64_t(s.rva) + (s.virtual_size ? s.virtual_size : s.raw_size),
                              std::uint64_t(s.rva) + 1});
    std::uint64_t rva = align_up(image_end, img.section_alignment);
    l.raw_offset = align_up(base_length, img.file_alignment);
    l.raw_size = align_up(size, img.file_alignment);
    // Lookup-table entries are RVAs below 2 GiB (the top bit marks ordinals).
    if (rva + align_up(size, img.section_alignment) >= 0x80000000u || l.raw_offset + l.raw_size > 0xffffffffu) {
        error = "no room in the image for a new section (the image or the file is too large)";
        return false;
    }
    l.rva = static_cast<std::uint32_t>(rva);
    return true;
}

// The new section's contents: the undo record, one descriptor per run
// with its lookup table, the DLL names and copies of the hint/name
// entries. Each slot is set to its lookup entry, as in an unbound image.
void write_section(const PeImage& img, const std::vector<Run>& runs, const std::vector<std::uint8_t>& record,
                   const SectionLayout& l, const std::vector<std::vector<std::uint32_t>>& slot_offsets,
                   std::vector<std::uint8_t>& out)
{
    std::span<std::uint8_t> o(out);
    std::uint8_t* sec = out.data() + l.raw_offset;
    std::span<std::uint8_t> s(sec, l.size);
    std::memcpy(sec, record.data(), record.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        const ImportDescriptor& d = img.imports[run.descriptor];
        std::uint64_t at = l.descriptors_at + kImportDescriptorSize * r;
        put32(s, at, l.rva + static_cast<std::uint32_t>(l.lookup_at[r]));
        put32(s, at + 4, 0); // not bound
        put32(s, at + 8, 0);
        put32(s, at + 12, l.rva + static_cast<std::uint32_t>(l.dll_at.at(run_dll(img, run))));
        put32(s, at + 16, d.first_thunk + static_cast<std::uint32_t>(4 * run.first));
        for (std::size_t k = 0; k < run.count; ++k) {
            std::size_t j = run.first + k;
            const Thunk& t = d.thunks[j];
            std::uint32_t value = t.value;
            if (!t.by_ordinal) {
                std::uint64_t n = l.name_at[run.descriptor][j];
                put16(s, n, t.hint);
                std::memcpy(sec + n + 2, t.name.data(), t.name.size());
                value = l.rva + static_cast<std::uint32_t>(n);
            }
            put32(s, l.lookup_at[r] + 4 * k, value);
            // A bound address in the slot is replaced by the name entry.
            put32(o, slot_offsets[run.descriptor][j], value);
        }
    }
    for (const auto& [dll, at] : l.dll_at)
        std::memcpy(sec + at, dll.data(), dll.size());
}

// The new resource directory and the manifests' bytes: each changed
// manifest leaf points at its bytes in the section, every other leaf at
// its old data.
void write_resources_part(ManifestWork& manifest, const SectionLayout& l, std::vector<std::uint8_t>& out)
{
    if (manifest.leaves.empty())
        return;
    std::uint8_t* sec = out.data() + l.raw_offset;
    for (std::size_t i = 0; i < manifest.leaves.size(); ++i) {
        manifest.leaves[i]->rva = l.rva + static_cast<std::uint32_t>(l.manifest_at[i]);
        manifest.leaves[i]->size = static_cast<std::uint32_t>(manifest.bytes[i].size());
        std::memcpy(sec + l.manifest_at[i], manifest.bytes[i].data(), manifest.bytes[i].size());
    }
    const std::vector<std::uint8_t> directory = write_resources(manifest.tree);
    std::memcpy(sec + l.resources_at, directory.data(), directory.size());
}

// The new section header and the header fields that change with it; the
// bound-import and security directories cleared; the checksum recomputed
// when the input had one.
void write_headers(const PeImage& img, const HeaderRoom& room, const SectionLayout& l, std::size_t run_count,
                   std::vector<std::uint8_t>& out)
{
    std::span<std::uint8_t> o(out);
    std::uint8_t* h = out.data() + room.table_end;
    std::memset(h, 0, kSectionHeaderSize);
    std::memcpy(h, kBindSectionName, sizeof kBindSectionName - 1);
    std::span<std::uint8_t> hs(h, kSectionHeaderSize);
    put32(hs, 8, static_cast<std::uint32_t>(l.size));
    put32(hs, 12, l.rva);
    put32(hs, 16, static_cast<std::uint32_t>(l.raw_size));
    put32(hs, 20, static_cast<std::uint32_t>(l.raw_offset));
    put32(hs, 36, kBindSectionFlags);

    const std::uint32_t opt = img.opt_offset;
    put16(o, img.coff_offset + 2, static_cast<std::uint16_t>(img.sections.size() + 1));
    put32(o, opt + kOptSizeOfInitializedData, img.size_of_initialized_data + static_cast<std::uint32_t>(l.raw_size));
    put32(o, opt + kOptSizeOfImage, static_cast<std::uint32_t>(align_up(l.rva + l.size, img.section_alignment)));
    put32(o, opt + kOptSizeOfHeaders, static_cast<std::uint32_t>(room.new_headers));
    put32(o, img.dir_offset(kDirImport), l.rva + static_cast<std::uint32_t>(l.descriptors_at));
    put32(o, img.dir_offset(kDirImport) + 4, static_cast<std::uint32_t>(kImportDescriptorSize * (run_count + 1)));
    if (img.dir_count > kDirBoundImport) {
        put32(o, img.dir_offset(kDirBoundImport), 0);
        put32(o, img.dir_offset(kDirBoundImport) + 4, 0);
    }
    if (img.dirs[kDirSecurity].size != 0) {
        put32(o, img.dir_offset(kDirSecurity), 0);
        put32(o, img.dir_offset(kDirSecurity) + 4, 0);
    }
    if (l.resources_size != 0) {
        put32(o, img.dir_offset(kDirResource), l.rva + static_cast<std::uint32_t>(l.resources_at));
        put32(o, img.dir_offset(kDirResource) + 4, static_cast<std::uint32_t>(l.resources_size));
    }
    if (img.checksum != 0)
        put32(o, opt + kOptCheckSum, pe_checksum(out, opt + kOptCheckSum));
}

} // namespace

bool bind_image(std::span<const std::uint8_t> input, const Options& options, BindResult& result,
                std::string& error)
{
    PeImage img;
    if (!read_pe(input, img, error))
        return false;
    result.analysis = analyze(img, options);
    const Analysis& a = result.analysis;
    error = refusal(img, options, a);
    if (!error.empty())
        return false;

    HeaderRoom room;
    if (!find_header_room(img, room, error))
        return false;
    const std::uint32_t base_length = kept_length(img, room);
    result.signature_stripped = img.dirs[kDirSecurity].size != 0;

    const std::vector<Run> runs = plan_runs(img, a);
    ManifestWork manifest;
    plan_manifest(img, manifest_left_out(options), options.replace_code_page, &manifest);
    std::vector<Range> ranges;
    std::vector<std::vector<std::uint32_t>> slot_offsets;
    if (!changed_ranges(img, room, base_length, !manifest.leaves.empty(), ranges, slot_offsets, error)
        || !delay_load_untouched(img, ranges, error))
        return false;
    const std::vector<std::uint8_t> record = undo_record(input, static_cast<std::uint32_t>(input.size()), ranges);

    SectionLayout layout;
    if (!lay_out_section(img, runs, record.size(), manifest, room, base_length, layout, error))
        return false;

    std::vector<std::uint8_t>& out = result.output;
    out.assign(input.begin(), input.begin() + base_length);
    out.resize(layout.raw_offset + layout.raw_size, 0);
    write_section(img, runs, record, layout, slot_offsets, out);
    write_resources_part(manifest, layout, out);
    write_headers(img, room, layout, runs.size(), out);

    std::string why;
    if (!verify(input, img, a, out, why) || !verify_resources(img, manifest, out, why)) {
        out.clear();
        error = "refusing to write: the bound image does not read back (" + why + ")";
        return false;
    }
    return true;
}

bool undo_image(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output, std::string& error)
{
    PeImage img;
    if (!read_pe(input, img, error))
        return false;
    int index = find_section(img, kBindSectionName);
    if (index < 0) {
        error = "not bound by morvane-bind (no .mvbind section)";
        return false;
    }
    const Section& sec = img.sections[index];
    std::span<const std::uint8_t> rec = input.subspan(sec.raw_size ? sec.raw_offset : 0, sec.raw_size);
    if (rec.size() < kUndoHeaderSize || std::memcmp(rec.data(), kUndoMagic, 8) != 0) {
        error = "malformed: no undo record in the .mvbind section";
        return false;
    }
    std::uint32_t rec_size = get32(rec, 8);
    std::uint32_t length = get32(rec, 12);
    std::uint32_t crc = get32(rec, 16);
    std::uint32_t count = get32(rec, 20);
    if (rec_size < kUndoHeaderSize || rec_size > rec.size() || length > input.size()
        || count > (rec_size - kUndoHeaderSize) / 8) {
        error = "malformed: undo record sizes do not fit the file";
        return false;
    }
    output.assign(input.begin(), input.begin() + length);
    std::uint32_t p = kUndoHeaderSize;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (rec_size - p < 8) {
            error = "malformed: undo record ends inside a range";
            return false;
        }
        std::uint32_t off = get32(rec, p);
        std::uint32_t len = get32(rec, p + 4);
        p += 8;
        if (len > rec_size - p || off > length || len > length - off) {
            error = "malformed: undo range " + std::to_string(k + 1) + " outside the original file";
            return false;
        }
        if (len != 0)
            std::memcpy(output.data() + off, rec.data() + p, len);
        std::uint64_t next = align_up(std::uint64_t(p) + len, 4);
        if (next > rec_size) {
            error = "malformed: undo record ends inside a range";
            return false;
        }
        p = static_cast<std::uint32_t>(next);
    }
    if (crc32(output) != crc) {
        output.clear();
        error = "the undo record does not match: the file was changed after binding";
        return false;
    }
    return true;
}

} // namespace mvbind
