// A whole game in-process: variables, a save point with a thumbnail, a save
// to slot 1, changes, a load of slot 1; the script goes on after the save
// point with the old values, and a save made at once equals the first byte
// for byte. A title given while save points are off changes only the title.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "save/save_state.h"
#include "shell/winmain.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

constexpr uint32_t kPhaseId = 0x7e57b001, kLogIntId = 0x7e57b002, kLogTextId = 0x7e57b003;
std::string g_log;
// A plain C++ counter is not part of the saved state, so the load does not set it back. That is
// how the script tells its second pass from its first.
int g_phase = 0;

void Log(const std::string& line) { std::ofstream(g_log, std::ios::app) << line << "\n"; }

// Slot 1 is written right after the save point, and @v and @t change only afterwards, so the load
// has something to undo. The script then goes on behind the save point, where phase 1 sends it to
// after_load; with 0 again it would save and load without end. Slot 2 is saved before anything
// else changes, slot 3 after the new title.
const char* kGame =
    ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\n"
    "main:\n line 1\n builtin.pop save_enable 0\n builtin.pop save_point_enable 0\n"
    " push.i 5\n set.i.pop int|global \"@v@GLOBAL\" 0\n"
    " push.s \"kept\"\n set.s.pop str|thread \"@t\" 0\n"
    " push.i 12\n push.i 16\n builtin.pop thumbnail_capture 2\n"
    " line 2\n push.s \"first\"\n builtin.pop save_point 1\n"
    " builtin 0x7e57b001 0\n jt after_load\n"
    " push.i 1\n builtin.pop save_to_slot 1\n"
    " push.i 99\n set.i.pop int|global \"@v@GLOBAL\" 0\n"
    " push.s \"changed\"\n set.s.pop str|thread \"@t\" 0\n"
    " push.i 1\n builtin.pop load_from_slot 1\n ret\n"
    "after_load:\n load int|global \"@v@GLOBAL\" 0\n builtin.pop 0x7e57b002 1\n"
    " load str|thread \"@t\" 0\n builtin.pop 0x7e57b003 1\n"
    " push.i 2\n builtin.pop save_to_slot 1\n"
    " builtin.pop save_point_disable 0\n push.s \"renamed\"\n builtin.pop save_point 1\n"
    " builtin save_point_get_title 0\n builtin.pop 0x7e57b003 1\n"
    " push.i 3\n builtin.pop save_to_slot 1\n"
    " builtin.pop system_end 0\n ret\n";

TEST(SaveSlotsGameDeathTest, ALoadedSlotGoesOnFromItsSavePoint) {
    TempDir dir, config, runtime;
    testsupport::WriteFileText(dir / "sorvek.env", "TITLEBAR SlotGame\nREG_GLOBAL SLOT_GAME\nREG_LOCAL RUN\n[EOF]\n");
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto object = kvoasm::Assemble(kGame, options);
    ASSERT_TRUE(object.ok()) << object.error;
    testsupport::WriteFileBytes(dir / "start.kvo", object.bytes);
    g_log = (dir / "log.txt").string();
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
            platform::Init(platform::BackendKind::Headless);
            engine::RegisterBuiltin(kPhaseId, "t_phase", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                Log("phase " + std::to_string(g_phase) + " just loaded " + std::to_string(save::JustLoaded));
                // The value from before the increment is pushed: the first pass gets 0 and falls
                // through to the save, the second gets 1 and jumps.
                engine::PushInt(g_phase++);
                return 0;
            });
            engine::RegisterBuiltin(kLogIntId, "t_int", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                Log("int " + std::to_string(engine::ArgInt(1)));
                engine::PushInt(0);
                return 0;
            });
            engine::RegisterBuiltin(kLogTextId, "t_text", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                Log("text " + std::string(engine::ArgText(1)));
                engine::PushInt(0);
                return 0;
            });
            shell::WinMain({"sorvek"});
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
    std::vector<uint8_t> log = testsupport::ReadFileBytes(g_log);
    // The values 5 and kept were set before the save point; 99 or changed would mean that the load
    // had not put them back. The last text is the title as save_point_get_title returns it.
    EXPECT_EQ(std::string(log.begin(), log.end()),
              "phase 0 just loaded 0\nphase 1 just loaded 1\nint 5\ntext kept\ntext renamed\n");
    std::vector<uint8_t> first = testsupport::ReadFileBytes(dir / "savedata" / "sorvek_0001.sav");
    std::vector<uint8_t> again = testsupport::ReadFileBytes(dir / "savedata" / "sorvek_0002.sav");
    // A thumbnail of 16 by 12 pixels at three bytes each takes 576 bytes, so the file must be
    // larger than 42912. This also keeps two empty files from passing as equal below.
    ASSERT_GT(first.size(), 42336u + 16u * 12u * 3u) << "with its thumbnail";
    EXPECT_EQ(first, again) << "the snapshot taken again after the load is the same";
    std::vector<uint8_t> renamed = testsupport::ReadFileBytes(dir / "savedata" / "sorvek_0003.sav");
    // The comparison at the end reads as many bytes from renamed as first holds and has no end
    // check of its own, so the sizes must agree before it.
    ASSERT_EQ(renamed.size(), first.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(renamed.data()) + 16), "renamed");
    // Both sides start at byte 528, past the title that begins at 16; the bytes before that are
    // not compared.
    EXPECT_TRUE(std::equal(first.begin() + 528, first.end(), renamed.begin() + 528)) << "only the title changed";
}

}  // namespace
