/*
 * Exercises the allocator's failure path and budget, then the queries about the machine and its
 * folders. Cases in which an allocation fails end the process, so they run as death tests, and the
 * handlers, expected boxes and forced failures set up there stay in the child. The budget and
 * folder cases run in the test process and change shared state, the budget hook and the HOME
 * variable, which they set back at their end.
 */
#include "engine/system/alloc.h"
#include "engine/system/sysinfo.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

TEST(Alloc, BlocksHaveSpareBytes) {
    // 0 bytes still gives a usable 32-byte block.
    auto* p = static_cast<unsigned char*>(engine::AllocMem(0));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0xAB, 32);
    p = static_cast<unsigned char*>(engine::ReallocMem(p, 100));
    // 100 requested bytes plus 32 spare ones make 132. The write has no assertion of its own; a
    // block that is too short shows up as heap damage or a sanitizer report.
    std::memset(p, 0xCD, 132);
    engine::FreeMem(p);
}

// The status 255 is -1 cut to the eight bits an exit status keeps. Each caption is tried with a
// forced failure and with a size too large to serve.
TEST(AllocDeathTest, FailureShowsBoxAndEndsWithMinusOne) {
    struct Row { const char* caption; bool realloc; bool overflow; };
    const Row rows[] = {
        {"malloc", false, false}, {"realloc", true, false},
        {"malloc", false, true},  {"realloc", true, true},
    };
    for (const auto& row : rows) {
        EXPECT_EXIT(
            {
                // The box itself, on the headless platform: its text, its
                // caption, the error icon; any other box ends with 7.
                platform::Init(platform::BackendKind::Headless);
                platform::headless::ExpectBox({engine::kOutOfMemoryText, row.caption,
                                               static_cast<int>(platform::MB_OK | platform::MB_ICONERROR), platform::IDOK});
                platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
                    std::fprintf(stderr, "unexpected box [%s]\n", box.caption.c_str());
                    // Ends at once with a status other than 255, so a box with the wrong text or
                    // caption fails the test.
                    std::_Exit(7);
                });
                platform::headless::SetBoxLoopHook([] { std::fprintf(stderr, "a box is shown\n"); });
                size_t size = 64;
                if (row.overflow) size = std::numeric_limits<size_t>::max() - 8;
                else engine::FailNextAllocations(1);
                if (row.realloc) engine::ReallocMem(nullptr, size);
                else engine::AllocMem(size);
                std::fprintf(stderr, "returned\n");
            },
            testing::ExitedWithCode(255), "a box is shown")
            << row.caption << (row.overflow ? " overflow" : "");
    }
}

// The handler here simply returns, and the process must still end with -1: AllocMem does not hand
// a null block back to its caller.
TEST(AllocDeathTest, HandlerGetsCaption) {
    EXPECT_EXIT(
        {
            engine::SetOutOfMemoryHandler([](const char* caption) {
                std::fprintf(stderr, "handler saw %s\n", caption);
            });
            engine::FailNextAllocations(1);
            engine::AllocMem(1);
        },
        testing::ExitedWithCode(255), "handler saw malloc");
}

TEST(Alloc, BudgetCallsItsHookOnceAndAllocationsGoOn) {
    // Static, so that the hook, a lambda without captures, can reach it; the assignment below
    // resets it when the test is repeated in one process.
    static int passed;
    passed = 0;
    engine::SetAllocationBudget(100, [] { ++passed; });
    // Freeing gives nothing back to the budget: these 60 bytes stay counted, which is why the next
    // 60 go past 100.
    engine::FreeMem(engine::AllocMem(60));
    EXPECT_EQ(passed, 0);
    void* over = engine::AllocMem(60);  // 40 left: the budget is passed
    ASSERT_NE(over, nullptr);
    EXPECT_EQ(passed, 1);
    engine::FreeMem(engine::ReallocMem(over, 1000));
    EXPECT_EQ(passed, 1) << "once";
    // The budget outlives the test, so it is removed for those that follow.
    engine::SetAllocationBudget(engine::kNoAllocationBudget);
}

TEST(SystemInfo, LeadBytes) {
    struct Row { int byte; int lead; };
    // The values sit on both sides of the lead byte ranges 0x81 to 0x9F and 0xE0 to 0xFC; 0xA0
    // falls in the gap between them.
    const Row rows[] = {{0x80, 0}, {0xA0, 0}, {0xFD, 0}, {0x81, 1}, {0x9F, 1}, {0xE0, 1}, {0xFC, 1}, {0x41, 0}, {0x1FF, 0}};
    for (const auto& row : rows) EXPECT_EQ(engine::IsSjisLeadByte(row.byte), row.lead) << std::hex << row.byte;
}

TEST(SystemInfo, VersionsProcessorsAndMemory) {
    EXPECT_EQ(engine::IsWinNt(), 1);
    EXPECT_EQ(engine::IsWinXpOrLater(), 1);
    EXPECT_EQ(engine::IsWinVistaOrLater(), 1);
    EXPECT_GE(engine::GetProcessorCount(), 1);
    EXPECT_EQ(engine::GetProcessorCount(), engine::GetProcessorCount());
    uint64_t mem = engine::GetAvailPhysMemory();
    EXPECT_GT(mem, 0u);
    // All bits set, in 64 or 32 bits, would mean an error value or a clamped size rather than a
    // real amount.
    EXPECT_NE(mem, UINT64_MAX);
    EXPECT_NE(mem, 0xFFFFFFFFu);
    EXPECT_EQ(engine::SetWallpaper("x.bmp", 0), 3);
}

// MemAvailable wins over MemFree when both are present, MemFree serves alone, and text with
// neither gives 0. The 32 GB row is 2^35 bytes, which a 32-bit result could not hold.
TEST(SystemInfo, MeminfoParsing) {
    struct Row { const char* text; uint64_t bytes; };
    const Row rows[] = {
        {"MemTotal: 100 kB\nMemFree: 10 kB\nMemAvailable: 50 kB\n", 50 * 1024},
        {"MemFree: 10 kB\n", 10 * 1024},
        {"MemAvailable: 33554432 kB\n", 33554432ull * 1024},  // 32 GB, above 4 GB
        {"garbage", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(engine::ParseMemAvailable(row.text), row.bytes) << row.text;
}

TEST(SystemInfo, ShellFolders) {
    testsupport::TempDir home;
    testsupport::WriteFileText(home / ".config/user-dirs.dirs",
                               "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/\xE6\x96\x87\xE6\x9B\xB8\"\n");
    // Copied into a string, since the pointer from getenv may go stale once setenv changes the
    // variable.
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.path.c_str(), 1);
    // With this variable set, the lookup could go to another configuration folder than the .config
    // under the temporary home.
    unsetenv("XDG_CONFIG_HOME");
    char path[260];
    ASSERT_EQ(engine::GetShellFolderPath(nullptr, engine::kFolderDocuments, path), 1);
    EXPECT_EQ(std::string(path), home.path.string() + "/\x95\xB6\x8F\x91");  // 文書 in CP932
    ASSERT_EQ(engine::GetShellFolderPath(nullptr, engine::kFolderDesktop, path), 1);
    EXPECT_EQ(std::string(path), home.path.string() + "/Schreibtisch");
    // Without the file the lookup falls back to the plain English folder name under HOME.
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    ASSERT_EQ(engine::GetShellFolderPath(nullptr, engine::kFolderDocuments, path), 1);
    EXPECT_EQ(std::string(path), home.path.string() + "/Documents");
    EXPECT_EQ(engine::GetShellFolderPath(nullptr, 99, path), 0);
    setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
