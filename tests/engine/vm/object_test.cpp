/*
 * Checks how script objects are named, loaded, reloaded, searched for functions and started.
 * Sources are assembled with kvoasm and reach the engine either as files in a temporary base
 * folder or as bytes added straight to the object list. The tests then follow one record through
 * its code block, retired blocks, read marks and cached call targets. Object list, release mode
 * and current thread are global state, so the fixtures free the objects before and after a test.
 * Fatal paths run in death tests, where the child's exit code tells which path was taken.
 */
#include "engine/vm/object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>

#include "engine/files/archive.h"
#include "engine/debug/error.h"
#include "engine/files/crc.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/script_errors.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// An assembler error is recorded as a non-fatal failure, so the caller still gets whatever bytes
// came back and the test goes on.
Bytes Asm(const std::string& text) {
  kvoasm::Result r = kvoasm::Assemble(text);
  EXPECT_TRUE(r.ok()) << r.error;
  return r.bytes;
}

// Each test works in a fresh base folder of loose files and starts with no
// objects.
class ObjectTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    ResetArchives();
    SetArchiveBaseDirOnDisk(dir_.path.string() + "/");
    FreeAllScriptObjects();
  }
  // Undoes the setup from the inside out: objects go first, then the base folder, then the
  // headless platform. The temporary folder is a member, so it is removed only after this has run.
  void TearDown() override {
    FreeAllScriptObjects();
    SetArchiveBaseDirOnDisk("");
    HeadlessTest::TearDown();
  }
  // Writes the object and gives it a distinct time stamp.
  void Write(const std::string& name, const std::string& text, int stamp = 0) {
    testsupport::WriteFileBytes(dir_ / name, Asm(text));
    // Times count from one hour ago, so stamp 10 lies about ten seconds after stamp 0 and still in
    // the past. Without the explicit gap, two quick writes could carry the same time and a reload
    // would go unnoticed.
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() -
                                         std::chrono::hours(1) + std::chrono::seconds(stamp));
  }
  testsupport::TempDir dir_;
};

// The rows expect the part after the last slash, backslash or colon, without its last extension,
// in upper case and with .KVO added. So "scene\sub/Start.txt" goes through "Start.txt" and "Start"
// to "START.KVO", while "a.b.kvo" loses only ".kvo".
TEST(ObjectName, Normalisation) {
  struct Row {
    const char* given;
    const char* expect;
  };
  const Row rows[] = {
      {"start", "START.KVO"},
      {"Start.kvo", "START.KVO"},
      {"scene\\sub/Start.txt", "START.KVO"},
      {"C:start.kvs", "START.KVO"},
      {"a.b.kvo", "A.B.KVO"},
      {"dir\\", ".KVO"},
      // ソ (83 5C) ends in a backslash byte and is kept whole.
      {"\x83\x5C", "\x83\x5C.KVO"},
      {"dir\\\x83\x5Cx", "\x83\x5CX.KVO"},
      // ア (83 41) and ポ (83 7C) keep their trail bytes; only ASCII folds.
      {"a\x83\x41z\x83\x7C.kvs", "A\x83\x41Z\x83\x7C.KVO"},
      // Full-width ａ (82 81) is not folded.
      {"\x82\x81", "\x82\x81.KVO"},
  };
  for (const Row& r : rows) EXPECT_EQ(NormalizeObjectName(r.given), r.expect) << r.given;
}

TEST(ObjectName, TooLongIsReportedAndCutAtACharacter) {
  testsupport::ScriptErrorsToStderr script_errors;
  std::string name(122, 'a');
  EXPECT_EQ(NormalizeObjectName(name), std::string(122, 'A') + ".KVO");  // 126
  name += "b";
  // 123 letters plus the four bytes of ".KVO" make 127, the longest result that is kept whole.
  EXPECT_EQ(NormalizeObjectName(name).size(), 127u);
  testing::internal::CaptureStderr();
  std::string cut = NormalizeObjectName(std::string(123, 'a') + "\x83\x41");
  std::string err = testing::internal::GetCapturedStderr();
  // The report quotes the name as it was given, in lower case and uncut, and mentions the limit of
  // 127 bytes.
  EXPECT_NE(err.find("[" + std::string(123, 'a') + "\x83\x41]"), std::string::npos) << err;
  EXPECT_NE(err.find("127"), std::string::npos);
  // 123 + 2 + 4 = 129 bytes: the cut keeps ア whole and drops ".K..." partly.
  EXPECT_EQ(cut, std::string(123, 'A') + "\x83\x41.K");
}

TEST_F(ObjectTest, PlainAndScrambledObjectsLoad) {
  // The offsets below follow from this source: nop takes 2 bytes, so go is at 2; push.i takes 2
  // bytes of opcode and 4 of operand; ret takes 2. Together that is 10 bytes.
  const char* body = ".lines 5\n.entry go\n.func \"f@X\" go\nnop\ngo: push.i 9\nret\n";
  Write("PLAIN.KVO", body);
  // Only the magic differs, so both files must yield the same decoded code bytes and header
  // fields.
  Write("SCRAMBLED.KVO", std::string(".magic scrambled\n") + body);
  TScriptObject* a = OpenScriptObject("plain");
  TScriptObject* b = OpenScriptObject("scrambled");
  ASSERT_NE(a, b);
  for (TScriptObject* o : {a, b}) {
    EXPECT_EQ(o->entry_offset, 2);
    EXPECT_EQ(o->readmark_line_count, 5u);
    EXPECT_EQ(o->function_count, 1);
    EXPECT_EQ(o->code_size, 10u);
    EXPECT_EQ(o->code, Bytes({0x91, 0x01, 0x00, 0x08, 9, 0, 0, 0, 0x2b, 0x08}));
    EXPECT_EQ(o->name_key, CalcCrc32(o->name));
    EXPECT_EQ(EntryAddress(*o), o->code.data() + 2);
  }
  EXPECT_STREQ(a->name, "PLAIN.KVO");
  EXPECT_EQ(ScriptObjectList, b);  // newest first
  EXPECT_EQ(b->next, a);
}

TEST_F(ObjectTest, OtherSpellingsFindTheLoadedObject) {
  Write("START.KVO", "ret");
  TScriptObject* o = OpenScriptObject("start");
  // The address of the block serves as the witness for a reload, since loading again would put the
  // code into another block.
  const uint8_t* code = o->code.data();
  for (const char* name : {"Start", "dir\\START.txt", "x/start.kvs", "START.KVO"})
    EXPECT_EQ(OpenScriptObject(name), o) << name;
  EXPECT_EQ(o->code.data(), code);  // nothing loaded again
  EXPECT_TRUE(o->retired_code.empty());
}

TEST_F(ObjectTest, ChangedFileIsReloadedAndOldCodeStaysValid) {
  Write("A.KVO", ".func \"f\" f\nf: push.i 1\nret", 0);
  TScriptObject* o = OpenScriptObject("a");
  const uint8_t* old_code = o->code.data();
  // With only the nop-free version loaded, f sits at offset 0 of the first block.
  const uint8_t* old_f = LookupFunctionAddress(CalcCrc32("f"), nullptr);
  Write("B.KVO", ".func \"g\" g\ng: ret", 0);
  OpenScriptObject("b");
  const uint8_t* other_f = LookupFunctionAddress(CalcCrc32("g"), nullptr);
  // One target in each object is cached before the reload, to show that only those of the reloaded
  // object are dropped.
  const uint32_t old_target = RememberCallTarget(old_f);
  const uint32_t other_target = RememberCallTarget(other_f);
  // The added nop moves f from offset 0 to 2 and grows the code from 8 to 10 bytes; the later
  // stamp is what triggers the reload.
  Write("A.KVO", ".func \"f\" f\nnop\nf: push.i 2\nret", 10);
  EXPECT_EQ(OpenScriptObject("a"), o);  // same record, same place
  EXPECT_EQ(o->retired_code.size(), 1u);
  EXPECT_EQ(o->code_size, 10u);
  EXPECT_NE(o->code.data(), old_code);
  // A frame still inside the old block keeps working and is still traced.
  EXPECT_EQ(old_f[0], 0x00);
  // Byte 2 is the low byte of the push.i operand: 1 in the old code, where the new version pushes
  // 2.
  EXPECT_EQ(old_f[2], 1);
  EXPECT_EQ(FindObjectByAddress(old_code + 3), o);
  EXPECT_EQ(FindObjectByAddress(o->code.data() + 9), o);
  // The range of a block is half open: offset 9 is the last of the 10 bytes and offset 10 belongs
  // to no object.
  EXPECT_EQ(FindObjectByAddress(o->code.data() + 10), nullptr);
  EXPECT_EQ(LookupFunctionAddress(CalcCrc32("f"), nullptr), o->code.data() + 2);
  const uint8_t* code = o->code.data();
  EXPECT_EQ(CallTargetAt(old_target), nullptr) << "a cached call into the old block resolves again";
  EXPECT_EQ(CallTargetAt(other_target), other_f) << "other objects' targets stay";
  // The new address of f must get an index of its own, since code still holding the old index
  // would otherwise jump into the new block.
  EXPECT_NE(RememberCallTarget(o->code.data() + 2), old_target);
  EXPECT_EQ(OpenScriptObject("a"), o);
  EXPECT_EQ(o->code.data(), code);  // unchanged time: no reload
  EXPECT_EQ(o->retired_code.size(), 1u);
}

TEST_F(ObjectTest, ReadMarksFollowTheLineCount) {
  Write("R.KVO", ".lines 10\nret", 0);
  TScriptObject* o = OpenScriptObject("r");
  ASSERT_NE(o->read_mark, nullptr);
  // (10 + 7) / 8 + 16
  EXPECT_EQ(o->read_mark->data_size, 18u);
  EXPECT_EQ(o->read_mark->bitmap, Bytes(18, 0));
  EXPECT_STREQ(o->read_mark->name, "R.KVO");
  SetReadMark(*o->read_mark, 9);
  EXPECT_EQ(o->read_mark->bitmap[1], 0x02);
  TReadMark* first = o->read_mark;

  Write("R.KVO", ".lines 10\nnop\nret", 1);  // same count: marks kept
  OpenScriptObject("r");
  EXPECT_EQ(o->read_mark, first);
  EXPECT_TRUE(IsReadMarkSet(*o->read_mark, 9));

  Write("R.KVO", ".lines 11\nret", 2);  // another count: a fresh bitmap
  OpenScriptObject("r");
  ASSERT_NE(o->read_mark, nullptr);
  EXPECT_NE(o->read_mark, first);
  EXPECT_FALSE(IsReadMarkSet(*o->read_mark, 9));
  // (11 + 7) / 8 + 16 is also 18, so the bitmap size cannot reveal the change; the line count
  // itself has to be compared.
  EXPECT_EQ(o->read_mark->data_size, 18u);
  // The lower-case spelling must find the record stored as R.KVO.
  EXPECT_EQ(FindReadMark("r.kvo"), o->read_mark);
  EXPECT_EQ(first->bitmap.size(), 18u);  // dropped, but not freed under a frame

  Write("R.KVO", ".lines 0\nret", 3);  // no lines: the record goes
  OpenScriptObject("r");
  EXPECT_EQ(o->read_mark, nullptr);
  EXPECT_EQ(FindReadMark("R.KVO"), nullptr);
}

TEST_F(ObjectTest, ReadMarkFromTheListIsAdopted) {
  TReadMark* saved = NewReadMark("M.KVO", 4);  // as a read-mark file gives it
  SetReadMark(*saved, 3);
  Write("M.KVO", ".lines 4\nret");
  // The line count of 4 matches the record made beforehand, so loading takes over that very record
  // with its marks instead of making a new one.
  EXPECT_EQ(OpenScriptObject("m")->read_mark, saved);
}

TEST_F(ObjectTest, FunctionsResolveInTheCallerFirstThenNewest) {
  Write("OLD.KVO", ".func \"f\" a\n.func \"g\" b\na: nop\nb: ret");
  Write("NEW.KVO", ".func \"f\" a\na: ret");
  TScriptObject* old_obj = OpenScriptObject("old");
  TScriptObject* new_obj = OpenScriptObject("new");
  uint32_t f = CalcCrc32("f"), g = CalcCrc32("g");
  // Offset 1 is no function start; an address anywhere inside the block is enough to name the
  // calling object. Its own f wins although NEW.KVO stands first in the list.
  EXPECT_EQ(LookupFunctionAddress(f, old_obj->code.data() + 1), old_obj->code.data());
  EXPECT_EQ(LookupFunctionAddress(f, nullptr), new_obj->code.data());
  EXPECT_EQ(LookupFunctionAddress(f, new_obj->code.data()), new_obj->code.data());
  // NEW.KVO has no g, so the search goes on to the other objects and finds it behind the 2-byte
  // nop.
  EXPECT_EQ(LookupFunctionAddress(g, new_obj->code.data()), old_obj->code.data() + 2);
  // The plain lookup answers null for an unknown key, whereas FindFunctionAddressFrom puts up a
  // box and does not return after Cancel.
  EXPECT_EQ(LookupFunctionAddress(CalcCrc32("$init@GLOBAL"), nullptr), nullptr);
  EXPECT_EQ(FindFunctionAddressFrom(g, nullptr), old_obj->code.data() + 2);
}

// The message is spelled as Shift_JIS bytes. The literal is split before "C" because C is a hex
// digit and would otherwise be read as part of the preceding escape.
const char kReadFailed[] =
    "SorvekObj : \x83t\x83@\x83" "C\x83\x8B [%s] \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC5"
    "\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

std::string ReadFailedText(const std::string& name) {
  std::string text = kReadFailed;
  return text.replace(text.find("%s"), 2, name);
}

// In a death test's child: the boxes must come exactly as expected, with
// these answers; any other box ends the child with code 7.
void ExpectBoxesThen(std::vector<std::pair<std::string, int>> boxes, const std::function<void()>& run) {
  // Exit code 7 keeps a wrong box apart from the 255 of the expected fatal exit, and the text on
  // stderr shows which box it was.
  platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
    std::fprintf(stderr, "unexpected box: %s\n", box.text.c_str());
    std::_Exit(7);
  });
  for (auto& [text, answer] : boxes) platform::headless::ExpectBox({text, "", -1, answer});
  run();
}

TEST_F(ObjectTest, MissingFunctionIsFatalAfterEveryRetry) {
  Write("X.KVO", "ret");
  OpenScriptObject("x");
  // The literal is UTF-8 in this source, while the engine's box text is in code page 932, so it is
  // converted before the comparison.
  std::string text = platform::Utf8ToCp932(
      "関数 [DEADBEEF] がメモリ上に発見できませんでした。\n"
      "関数が存在する場合には、$load_libraryを忘れていませんか？\n"
      "グループ指定(@～～)は正しく行われていますか？");
  // Retry repeats the search and brings up the same box a second time; Cancel on that one ends the
  // process with 255.
  EXPECT_EXIT(ExpectBoxesThen({{text, platform::IDRETRY}, {text, platform::IDCANCEL}},
                              [] { FindFunctionAddressFrom(0xdeadbeef, nullptr); }),
              testing::ExitedWithCode(255), "");
}

TEST_F(ObjectTest, UnreadableObjectCancelEndsTheProgram) {
  struct Row {
    const char* given;
    const char* file;  // written as BAD.KVO, or nothing
    size_t size;
  };
  // The three rows are a file of 40 zero bytes, one of only 3 bytes and no file at all. Each must
  // end in the same box, which shows the name as the caller gave it, folder and extension
  // included.
  const Row rows[] = {{"dir\\bad.kvs", "BAD.KVO", 40}, {"BAD", "BAD.KVO", 3}, {"nothere", nullptr, 0}};
  for (const Row& r : rows) {
    if (r.file) testsupport::WriteFileBytes(dir_ / r.file, Bytes(r.size, 0));
    EXPECT_EXIT(ExpectBoxesThen({{ReadFailedText(r.given), platform::IDCANCEL}},
                                [&] { OpenScriptObject(r.given); }),
                testing::ExitedWithCode(255), "")
        << r.given;
  }
}

TEST_F(ObjectTest, RetryLoadsTheRepairedFileIntoTheSameRecord) {
  testsupport::WriteFileBytes(dir_ / "FIX.KVO", Bytes(40, 0));
  platform::headless::ExpectBox({ReadFailedText("fix"), "", -1, platform::IDRETRY});
  Bytes good = Asm(".entry e\ne: ret");
  // The hook repairs the file while the box is up, so the Retry answer finds a valid object on the
  // second read.
  platform::headless::SetBoxLoopHook([&] { testsupport::WriteFileBytes(dir_ / "FIX.KVO", good); });
  TScriptObject* o = OpenScriptObject("fix");
  // The hook refers to locals of this test and must not outlive them.
  platform::headless::SetBoxLoopHook(nullptr);
  EXPECT_EQ(o->entry_offset, 0);
  EXPECT_EQ(o->code_size, 2u);
  EXPECT_EQ(platform::headless::ShownBoxes().size(), 1u);
  EXPECT_EQ(ScriptObjectList, o);
  // A null next pointer on the list head proves that the failed first attempt left no second
  // record behind.
  EXPECT_EQ(o->next, nullptr);
}

TEST_F(ObjectTest, MissingObjectIsLookedForInTheScenarioMounts) {
  fs::create_directories(dir_ / "scenario3");
  // The file exists only in the subfolder, yet the bare name "late" has to find it.
  Write("scenario3/LATE.KVO", ".entry e\ne: ret");
  TScriptObject* o = OpenScriptObject("late");
  EXPECT_EQ(o->code_size, 2u);
}

// Kept at namespace scope because the hook is a lambda without captures.
int g_load_calls = 0;

TEST_F(ObjectTest, LoadObjectRunsTheDevelopmentStepOutsideReleaseMode) {
  SetLoadObjectHook([](const char*) { ++g_load_calls; });
  SetReleaseMode(-2);
  SetReleaseMode(2);  // release
  LoadObject("a");
  EXPECT_EQ(g_load_calls, 0);
  SetReleaseMode(-2);
  SetReleaseMode(0);  // development
  LoadObject("a");
  EXPECT_EQ(g_load_calls, 1);
  // With no hook installed LoadObject must still be callable in development mode, and the count
  // stays at 1.
  SetLoadObjectHook(nullptr);
  LoadObject("a");
  EXPECT_EQ(g_load_calls, 1);
  SetReleaseMode(-2);
}

TEST(CallTargets, IndexesAreStableAndNonzero) {
  FreeAllScriptObjects();
  // The array only lends addresses; its contents are never set or read here.
  uint8_t block[4];
  uint32_t a = RememberCallTarget(block), b = RememberCallTarget(block + 2);
  // Index 0 is reserved for "no target": null is remembered as 0, and 0 resolves to null.
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RememberCallTarget(block), a);
  EXPECT_EQ(CallTargetAt(a), block);
  EXPECT_EQ(CallTargetAt(b), block + 2);
  EXPECT_EQ(CallTargetAt(0), nullptr);
  // b was the last index handed out, so b + 1 is out of range and must give null.
  EXPECT_EQ(CallTargetAt(b + 1), nullptr);
  EXPECT_EQ(RememberCallTarget(nullptr), 0u);
  FreeAllScriptObjects();
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The operations on the current thread's frame.
class CurrentFrameTest : public ::testing::Test {
 protected:
  // The thread has to be selected before a test body runs, because CurrentFrame works on the
  // selected thread.
  void SetUp() override {
    FreeAllScriptObjects();
    thread_ = CreateScriptThread(0);
    SelectThread(thread_);
  }
  void TearDown() override {
    DestroyThread(thread_);
    FreeAllScriptObjects();
  }
  // Loads an object from memory without touching the disk. The result is null when an object of
  // the same normalised name is already loaded, so callers check it.
  TScriptObject* Add(const char* name, const std::string& text) {
    kvoasm::Result r = kvoasm::Assemble(text);
    EXPECT_TRUE(r.ok()) << r.error;
    return AddScriptObjectFromBytes(name, r.bytes);
  }
  TScriptThread* thread_ = nullptr;
  testsupport::ScriptErrorsToStderr script_errors_;
};

TEST_F(CurrentFrameTest, StartPointsTheFrameAtTheEntry) {
  TScriptObject* o = Add("main", ".entry go\nnop\ngo: ret");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(Add("Main.kvs", "ret"), nullptr);  // already loaded
  // Offset 0 is set on purpose, so that finding offset 2 afterwards proves that the start moved
  // the pointer.
  CurrentFrame()->ip = o->code.data();
  StartScriptObject("main");
  EXPECT_EQ(thread_->depth, 0);
  EXPECT_EQ(CurrentFrame()->ip, o->code.data() + 2);
  EXPECT_EQ(FindCurrentObject(), o);
}

TEST_F(CurrentFrameTest, StartWithoutEntryReportsAndLeavesNoCode) {
  ASSERT_NE(Add("lib", ".func \"f\" f\nf: ret"), nullptr);
  testing::internal::CaptureStderr();
  StartScriptObject("lib");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[lib]\x8E\xC0\x8Ds"), std::string::npos) << err;
  // The failed start leaves a null code pointer, and with that the frame belongs to no object.
  EXPECT_EQ(CurrentFrame()->ip, nullptr);
  EXPECT_EQ(FindCurrentObject(), nullptr);
}

TEST_F(CurrentFrameTest, FetchCodeWordStopsAtTheBlockEnd) {
  // Two words and one stray byte make 5 bytes of code. The third fetch has only one byte left, so
  // it yields 0 and leaves the pointer at offset 4.
  TScriptObject* o = Add("w", ".u16 -2 0x7fff\n.byte 9");
  ASSERT_NE(o, nullptr);
  CurrentFrame()->ip = o->code.data();
  EXPECT_EQ(FetchCodeWord(), -2);
  EXPECT_EQ(FetchCodeWord(), 0x7fff);
  EXPECT_EQ(FetchCodeWord(), 0);  // one byte left: no read past the end
  EXPECT_EQ(CurrentFrame()->ip, o->code.data() + 4);
}

// The missing function from a frame in object A: a script error with the
// position and the log in development mode, the bare box in release mode;
// fatal either way.
TEST_F(CurrentFrameTest, MissingFunctionIsAScriptErrorInDevelopmentMode) {
  TScriptObject* a = Add("a", ".func \"f\" f\nnop\nf: ret");
  CurrentFrame()->ip = a->code.data();
  CurrentFrame()->line = 7;
  const std::string bare = platform::Utf8ToCp932(
      "関数 [DEADBEEF] がメモリ上に発見できませんでした。\n"
      "関数が存在する場合には、$load_libraryを忘れていませんか？\n"
      "グループ指定(@～～)は正しく行われていますか？");
  EXPECT_EXIT(
      {
        platform::Init(platform::BackendKind::Headless);
        platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(7); });
        ErrorReportHooks.show_error_box = [](const char* text) {
          // Static, so the count survives from one call of the hook to the next; the second box
          // proves that the search was tried again.
          static int shown = 0;
          std::fprintf(stderr, "box %d: %s\n", ++shown, text);
          if (shown == 2) std::_Exit(5);  // asked again after a Retry
        };
        FindFunctionAddressFrom(0xdeadbeef, CurrentFrame()->ip);
      },
      testing::ExitedWithCode(5), "box 2: A\\.KVO\\(7\\) : ");
  // The child process wrote this log; the parent reads it back from the save folder they share.
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(script_errors_.save_root / "debugout.log");
  const std::string log(bytes.begin(), bytes.end());
  // The first 20 bytes reach just past the bracketed key and end on a whole two-byte character.
  EXPECT_NE(log.find("A.KVO(7) : " + bare.substr(0, 20)), std::string::npos) << log;
  SetReleaseMode(2);
  EXPECT_EXIT(
      {
        platform::Init(platform::BackendKind::Headless);
        platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(7); });
        platform::headless::ExpectBox({bare, "", -1, platform::IDCANCEL});
        ErrorReportHooks.show_error_box = [](const char*) { std::_Exit(6); };
        FindFunctionAddressFrom(0xdeadbeef, CurrentFrame()->ip);
      },
      testing::ExitedWithCode(255), "");
  // The mode is global, so development mode is put back for the tests that follow.
  SetReleaseMode(0);
}

TEST_F(CurrentFrameTest, FindFunctionAddressStartsInTheCurrentObject) {
  TScriptObject* a = Add("a", ".func \"f\" f\nnop\nf: ret");
  TScriptObject* b = Add("b", ".func \"f\" f\nf: ret");
  CurrentFrame()->ip = a->code.data();
  EXPECT_EQ(FindFunctionAddress(CalcCrc32("f")), a->code.data() + 2);
  // Without a code pointer there is no calling object, so the newest one, b, answers with its f at
  // offset 0.
  CurrentFrame()->ip = nullptr;
  EXPECT_EQ(FindFunctionAddress(CalcCrc32("f")), b->code.data());
}

}  // namespace
}  // namespace engine
