// Cases for MultiByteToWideChar and WideCharToMultiByte, shared by the
// native and DLL tests.
//
// Every case runs on a destination pre-filled with a marker: units or bytes
// past `result` (or all of them when nothing is written) must keep it.
#pragma once

#include <cstdint>

inline constexpr uint32_t CodePagesAccepted[] = {0, 1251};
inline constexpr uint32_t CodePagesRefused[] = {1, 2, 3, 42, 866, 1250, 1252, 20866,
                                                65000, 65001, 0xFFFFFFFFu};

// Flag values that must change nothing.
inline constexpr uint32_t FlagsIgnored[] = {0, 1, 8, 0x400, 0xFFFFFFFFu};

struct MbCase {
    const char* name;
    uint32_t code_page;
    const char* src;     // null only where the call must not read it
    int32_t src_len;
    int32_t dst_cap;
    bool null_dst;       // pass a null destination
    int32_t result;
    uint16_t written[12];  // units expected at positions 0..result-1 when dst_cap != 0
};

inline constexpr MbCase MbCases[] = {
    {"Май, NUL-terminated", 0, "\xCC\xE0\xE9", -1, 10, false, 4, {0x041C, 0x0430, 0x0439, 0}},
    {"code page 1251 accepted", 1251, "\xCC\xE0\xE9", -1, 10, false, 4, {0x041C, 0x0430, 0x0439, 0}},
    {"size query -1 counts the NUL", 0, "\xCC\xE0\xE9", -1, 0, false, 4, {}},
    {"size query -1, null destination", 0, "\xCC\xE0\xE9", -1, 0, true, 4, {}},
    {"size query by length", 0, "\xCC\xE0\xE9", 3, 0, true, 3, {}},
    {"counted: no NUL added", 0, "\xCC\xE0\xE9", 3, 10, false, 3, {0x041C, 0x0430, 0x0439}},
    {"truncated to the capacity, no NUL", 0, "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", -1, 4, false, 4,
     {0x0411, 0x0435, 0x043B, 0x0430}},
    {"exact fit with the NUL", 0, "\xC1\xE5\xEB\xE0\xF0\xF3\xF1\xFC", -1, 9, false, 9,
     {0x0411, 0x0435, 0x043B, 0x0430, 0x0440, 0x0443, 0x0441, 0x044C, 0}},
    {"NUL inside a count is converted", 0, "\xB3\x00\xA2", 3, 10, false, 3, {0x0456, 0, 0x045E}},
    {"empty string with -1 writes its NUL", 0, "", -1, 10, false, 1, {0}},
    {"empty string size query", 0, "", -1, 0, true, 1, {}},
    {"0x98 and the euro sign", 0, "\x98\x88", 2, 2, false, 2, {0x0098, 0x20AC}},
    {"length 0", 0, "\xCC", 0, 10, false, 0, {}},
    {"length -2", 0, "\xCC", -2, 10, false, 0, {}},
    {"length INT32_MIN", 0, "\xCC", INT32_MIN, 10, false, 0, {}},
    {"capacity -1", 0, "\xCC\xE0\xE9", 3, -1, false, 0, {}},
    {"capacity -1 with length -1", 0, "\xCC\xE0\xE9", -1, -1, false, 0, {}},
    {"refused 1, source not read", 1, nullptr, -1, 10, false, 0, {}},
    {"refused 866", 866, nullptr, 3, 10, false, 0, {}},
    {"refused 65001", 65001, nullptr, -1, 0, true, 0, {}},
};

// Marker for a used-default variable that the call must leave alone.
inline constexpr int32_t UsedDefaultUntouched = 0x5A5A5A5A;

// Stands, in a case, for an lpDefaultChar that the call must not read: the
// runner passes an address whose reading faults instead.
inline constexpr char DefaultCharUnreadable[] = "(unreadable)";

struct WcCase {
    const char* name;
    uint32_t code_page;
    uint16_t src[12];
    bool null_src;       // pass a null source (the call must not read it)
    int32_t src_len;
    int32_t dst_cap;
    bool null_dst;
    const char* default_char;  // may be null
    bool null_used;      // pass a null used-default pointer
    int32_t result;
    const char* written;  // bytes expected at positions 0..result-1 when dst_cap != 0
    int32_t used_default; // expected flag, or UsedDefaultUntouched
};

inline constexpr WcCase WcCases[] = {
    {"Май with its NUL", 0, {0x041C, 0x0430, 0x0439, 0}, false, -1, 10, false, nullptr, false,
     4, "\xCC\xE0\xE9\x00", 0},
    {"code page 1251", 1251, {0x041C, 0x0430, 0x0439, 0}, false, -1, 10, false, nullptr, false,
     4, "\xCC\xE0\xE9\x00", 0},
    {"size query -1", 0, {0x041C, 0x0430, 0x0439, 0}, false, -1, 0, true, nullptr, false,
     4, "", 0},
    {"size query by length", 0, {0x041C, 0x0430, 0x0439, 0}, false, 2, 0, true, nullptr, false,
     2, "", 0},
    {"size query over unconvertible units: default not read, flag 0", 0, {0x00E9, 0x2500, 0},
     false, -1, 0, true, DefaultCharUnreadable, false, 3, "", 0},
    {"truncated, no NUL", 0, {0x0411, 0x0435, 0x043B, 0x0430, 0}, false, -1, 2, false, nullptr,
     false, 2, "\xC1\xE5", 0},
    {"NUL inside a count is converted", 0, {0x0456, 0, 0x045E}, false, 3, 10, false, nullptr,
     false, 3, "\xB3\x00\xA2", 0},
    {"euro, 0x98, і, ў back", 0, {0x20AC, 0x0098, 0x0456, 0x045E}, false, 4, 4, false, nullptr,
     false, 4, "\x88\x98\xB3\xA2", 0},
    {"é is not e: default ?", 0, {0x00E9}, false, 1, 4, false, nullptr, false, 1, "?", -1},
    {"box line: default ?", 0, {0x2500}, false, 1, 4, false, nullptr, false, 1, "?", -1},
    {"surrogate pair: two defaults", 0, {0xD83D, 0xDE00}, false, 2, 4, false, nullptr, false,
     2, "??", -1},
    {"lone low surrogate", 0, {0x0041, 0xDC00, 0x0042}, false, 3, 4, false, nullptr, false,
     3, "A?B", -1},
    {"default from the first byte only", 0, {0x00E9, 0x0041}, false, 2, 4, false, "\x2A\x2B",
     false, 2, "\x2A\x41", -1},
    {"empty default string gives ?", 0, {0x00E9}, false, 1, 4, false, "", false, 1, "?", -1},
    {"default byte may be non-ASCII", 0, {0x3042}, false, 1, 4, false, "\xB3", false, 1,
     "\xB3", -1},
    {"unit U+0410 neighbours: U+040D has no byte", 0, {0x040D, 0x0410}, false, 2, 4, false,
     nullptr, false, 2, "?\xC0", -1},
    {"high byte of a known page, empty slot", 0, {0x0400, 0x2000, 0x2100}, false, 3, 4, false,
     nullptr, false, 3, "???", -1},
    {"null used-default pointer", 0, {0x00E9}, false, 1, 4, false, nullptr, true, 1, "?",
     UsedDefaultUntouched},
    {"length 0 writes flag 0", 0, {0x00E9}, false, 0, 4, false, nullptr, false, 0, "", 0},
    {"length -2", 0, {0x00E9}, false, -2, 4, false, nullptr, false, 0, "", 0},
    {"capacity -1", 0, {0x0041, 0}, false, -1, -1, false, nullptr, false, 0, "", 0},
    {"refused 1: flag untouched, source not read", 1, {}, true, -1, 10, false, nullptr, false,
     0, "", UsedDefaultUntouched},
    {"refused 866", 866, {}, true, 3, 10, false, nullptr, false, 0, "", UsedDefaultUntouched},
    {"refused 65001", 65001, {}, true, -1, 0, true, nullptr, false, 0, "", UsedDefaultUntouched},
};
