// Shared checks of the binder's fuzz targets (bind, resources, manifest):
// stopping a run with what went wrong, and the rule that every refusal is
// one line of text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

[[noreturn]] inline void fail(const char* what, const std::string& detail = {})
{
    fprintf(stderr, "MISMATCH: %s %s\n", what, detail.c_str());
    abort();
}

inline void check_one_line(const std::string& error, const char* what)
{
    if (error.empty() || error.find('\n') != std::string::npos || error.find('\r') != std::string::npos)
        fail(what, error);
}
