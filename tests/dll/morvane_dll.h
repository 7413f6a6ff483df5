// Shared pieces of the DLL test runner: a fixture that loads morvane.dll
// afresh for each test and unloads it afterwards, and lookup of exports
// through their Win32 prototypes.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

// The library's own export has no Win32 prototype.
typedef int(WINAPI* GetANSICharsetFn)(void);

// Looks up an export by name and types it with the windows.h prototype.
#define MV_PROC(module, name) reinterpret_cast<decltype(&::name)>(GetProcAddress((module), #name))

class MorvaneDll : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a fresh load: nothing of an earlier test's
        // instance (such as a built lookup table) may carry over.
        ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr) << "morvane.dll still loaded";
        module_ = LoadLibraryA("morvane.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibraryA failed, error " << GetLastError();
    }

    void TearDown() override {
        if (module_ != nullptr) {
            EXPECT_TRUE(FreeLibrary(module_));
            EXPECT_EQ(GetModuleHandleA("morvane.dll"), nullptr) << "unload did not unmap";
        }
    }

    template <typename F>
    F proc(const char* name) const {
        FARPROC p = GetProcAddress(module_, name);
        EXPECT_NE(p, nullptr) << name << " does not resolve";
        return reinterpret_cast<F>(p);
    }

    HMODULE module_ = nullptr;
};
