// Threads under Wine: the first WideCharToMultiByte calls raced on fresh
// loads, and every export called in loops while other threads come and go.
#include <windows.h>

#include <gtest/gtest.h>

#include "exercise.h"

namespace {

// One of these exists per load and is shared by all its racers. The ready count tells the test how
// many of them have reached the gate.
struct RaceShared {
    Exports e;
    HANDLE go;
    volatile LONG ready;
};

// Counts itself before it waits, so once the count is full every thread is at the gate or one call
// away from it. The number of conversion faults becomes the exit code.
DWORD WINAPI racer(LPVOID param) {
    auto* s = static_cast<RaceShared*>(param);
    InterlockedIncrement(&s->ready);
    WaitForSingleObject(s->go, INFINITE);
    return static_cast<DWORD>(round_trip_256(s->e));
}

// 64 threads wait on one event and are released together into the first
// conversions of a freshly loaded instance, 100 loads in a row.
TEST(Threads, SixtyFourThreadsRaceTheFirstCallsOfAHundredFreshLoads) {
    constexpr int Loads = 100;
    // 64 is also MAXIMUM_WAIT_OBJECTS, the most handles one WaitForMultipleObjects call accepts,
    // so a larger count would need the wait to be split.
    constexpr int Count = 64;
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    for (int load = 0; load < Loads; ++load) {
        HMODULE m = LoadLibraryA("morvane.dll");
        ASSERT_NE(m, nullptr) << "load " << load;
        RaceShared s{};
        ASSERT_TRUE(resolve_exports(m, &s.e));
        // The second argument makes the event manual-reset, so one SetEvent lets every waiter
        // through. An auto-reset event would release a single thread.
        s.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(s.go, nullptr);
        HANDLE threads[Count];
        for (HANDLE& t : threads) {
            t = CreateThread(nullptr, 64 * 1024, racer, &s, 0, nullptr);
            ASSERT_NE(t, nullptr);
        }
        while (s.ready != Count) Sleep(0);
        SetEvent(s.go);
        ASSERT_EQ(WaitForMultipleObjects(Count, threads, TRUE, 60000), WAIT_OBJECT_0) << "load " << load;
        for (int i = 0; i < Count; ++i) {
            // The start value is not zero, so a failed exit code query shows up as a fault.
            DWORD wrong = 999;
            GetExitCodeThread(threads[i], &wrong);
            EXPECT_EQ(wrong, 0u) << "load " << load << ", thread " << i;
            CloseHandle(threads[i]);
        }
        CloseHandle(s.go);
        // The racers run code inside the library, so it may be unmapped only after the wait above
        // has seen all of them end.
        ASSERT_TRUE(FreeLibrary(m));
        ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr) << "load " << load;
    }
}

// The stop flag goes from 0 to 1 once. The other three are running totals that several threads add
// to at the same time, hence the interlocked updates.
struct ChurnShared {
    Exports e;
    volatile LONG stop;
    volatile LONG wrong;
    volatile LONG passes;
    volatile LONG born;
};

DWORD WINAPI worker(LPVOID param) {
    auto* s = static_cast<ChurnShared*>(param);
    // The flag is looked at only between passes, so a pass that has begun is always finished and
    // counted.
    for (unsigned round = 0; !s->stop; ++round) {
        InterlockedExchangeAdd(&s->wrong, exercise_every_export(s->e, round));
        InterlockedIncrement(&s->passes);
    }
    return 0;
}

// Adds its faults to the shared total, because the spawner closes the handles without reading exit
// codes.
DWORD WINAPI short_lived(LPVOID param) {
    auto* s = static_cast<ChurnShared*>(param);
    InterlockedExchangeAdd(&s->wrong, round_trip_256(s->e));
    return 0;
}

// Starts and ends threads, each of which makes a few calls, until stopped:
// every start and end reaches the library's entry point.
DWORD WINAPI spawner(LPVOID param) {
    auto* s = static_cast<ChurnShared*>(param);
    while (!s->stop) {
        HANDLE t[4];
        for (HANDLE& h : t) h = CreateThread(nullptr, 64 * 1024, short_lived, s, 0, nullptr);
        // Waiting for the whole batch keeps at most four short-lived threads per spawner. It also
        // means that none outlives its spawner, so the test can wait for its ten direct threads
        // alone before it unloads the library.
        WaitForMultipleObjects(4, t, TRUE, INFINITE);
        for (HANDLE h : t) CloseHandle(h);
        InterlockedExchangeAdd(&s->born, 4);
    }
    return 0;
}

TEST(Threads, EveryExportInLoopsWhileThreadsStartAndEnd) {
    ASSERT_EQ(GetModuleHandleA("morvane.dll"), nullptr);
    HMODULE m = LoadLibraryA("morvane.dll");
    ASSERT_NE(m, nullptr);
    ChurnShared s{};
    ASSERT_TRUE(resolve_exports(m, &s.e));
    constexpr int Workers = 8;
    constexpr int Spawners = 2;
    HANDLE threads[Workers + Spawners];
    for (int i = 0; i < Workers + Spawners; ++i) {
        // Indexes 0 to 7 become workers, 8 and 9 spawners.
        threads[i] = CreateThread(nullptr, 0, i < Workers ? worker : spawner, &s, 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    Sleep(2000);
    InterlockedExchange(&s.stop, 1);
    ASSERT_EQ(WaitForMultipleObjects(Workers + Spawners, threads, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    // Plain reads are enough from here on, since every thread that wrote these totals has ended.
    EXPECT_EQ(s.wrong, 0);
    EXPECT_GT(s.passes, Workers);
    // The total grows in steps of four, so passing means at least 44 threads, or eleven batches
    // between the two spawners.
    EXPECT_GT(s.born, 40);
    printf("%ld passes over every export, %ld short-lived threads\n", static_cast<long>(s.passes),
           static_cast<long>(s.born));
    ASSERT_TRUE(FreeLibrary(m));
}

}  // namespace
