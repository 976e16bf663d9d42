/*
 * Exercises the refresh of cached archive copies against two temporary folders, one for the game
 * and one for the cache. The fixture makes the game folder the current directory and hands the
 * cache folder to the engine, so a plain name such as "data" stands for data.arc on both sides. A
 * test writes source and copy with known bytes and times, queues the message boxes it expects,
 * calls RefreshArchiveCache, and then looks at what lies on disk. Boxes have to be queued before
 * the call that shows them. The cache folder and the discard flag outlive a single call, so the
 * fixture sets them before a test and resets them after it.
 */
#include "engine/files/hdcache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/sjis.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kBase = 132000000000000000ull;  // a 2019 time in 100 ns units

// Splits the units into seconds and nanoseconds: kBase + 2501 becomes 13200000000 s and 250100 ns.
// A failed ASSERT leaves this helper only, and the calling test runs on.
void SetTime(const fs::path& p, uint64_t units) {
  struct timespec t[2];
  t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(units / 10000000u);
  t[0].tv_nsec = t[1].tv_nsec = static_cast<long>(units % 10000000u * 100u);
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), t, 0), 0) << p;
}

// Undoes SetTime, so times can be compared in the units the tables use. A missing file reads as 0.
uint64_t GetTime(const fs::path& p) {
  struct stat st;
  if (stat(p.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u + st.st_mtim.tv_nsec / 100u;
}

// The template has to contain "%s", since replace throws when find gives npos. The name goes in
// unconverted, so it must already be CP932 or plain ASCII.
std::string BoxText(const char* utf8, const char* name) {
  std::string text = platform::Utf8ToCp932(utf8);
  return text.replace(text.find("%s"), 2, name);
}

// The game folder is the current directory; the cache is a second folder.
class CacheTest : public testsupport::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    old_cwd_ = fs::current_path();
    fs::create_directories(game_ / "g");
    fs::create_directories(cache_ / "c");
    fs::current_path(game_ / "g");
    SetArchiveCacheFolder((cache_ / "c").string());
    SetArchiveCacheDiscard(false);
  }
  void TearDown() override {
    // The old directory is restored first, so the process no longer stands inside the game folder
    // when the TempDir members are destroyed after this method.
    fs::current_path(old_cwd_);
    SetArchiveCacheFolder("");
    SetArchiveCacheDiscard(false);
    HeadlessTest::TearDown();
  }
  void ExpectBoxes(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) platform::headless::ExpectBox({t, "", -1, platform::IDOK});
  }
  fs::path Source(const char* file = "data.arc") { return game_ / "g" / file; }
  fs::path Copy(const char* file = "data.arc") { return cache_ / "c" / file; }
  testsupport::TempDir game_, cache_;
  fs::path old_cwd_;
};

// The two differ in length as well as content, so the bytes of a copy tell whether it was remade
// or left alone.
const Bytes kNew = {'N', 'E', 'W'};
const Bytes kOld = {'O', 'L', 'D', '!'};

// Files beside the copies that are no copy: a temporary left behind.
int TemporaryFiles(const fs::path& folder) {
  int n = 0;
  // The prefix ends in a dot, so data.arc itself is not counted while a name such as data.arc.x
  // is.
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind("data.arc.", 0) == 0) ++n;
  return n;
}

TEST_F(CacheTest, RefreshStates) {
  enum Box { kNone, kCreated, kUpdated, kOriginal };
  enum Result { kAbsent, kFresh, kKept };
  struct Row {
    const char* name;
    bool source;
    // Used only when the flag before it is true; the same holds for copy_time and copy.
    uint64_t source_time;
    bool copy;
    uint64_t copy_time;
    bool discard;
    Box box;
    Result result;
  };
  // The limit is strict: 2500 units of 100 ns are exactly 0.25 ms and keep the copy, 2501 replace
  // it. The discard flag turns the same-time case into a fresh copy, and with no source it removes
  // the copy without a box.
  const Row rows[] = {
      {"no copy yet", true, kBase, false, 0, false, kCreated, kFresh},
      {"source newer by more than 0.25 ms", true, kBase + 2501, true, kBase, false, kUpdated, kFresh},
      {"source newer by exactly 0.25 ms", true, kBase + 2500, true, kBase, false, kNone, kKept},
      {"source newer by 0.2 ms", true, kBase + 2000, true, kBase, false, kNone, kKept},
      {"same time", true, kBase, true, kBase, false, kNone, kKept},
      {"copy newer", true, kBase, true, kBase + 10000000, false, kNone, kKept},
      {"neither exists", false, 0, false, 0, false, kNone, kAbsent},
      {"source missing, copy exists", false, 0, true, kBase, false, kOriginal, kAbsent},
      {"discard flag remakes a current copy", true, kBase, true, kBase, true, kCreated, kFresh},
      {"discard flag, source missing", false, 0, true, kBase, true, kNone, kAbsent},
  };
  const char* created = "[%s]が新規に作成されました。キャッシュします";
  const char* updated = "[%s]が更新されました。キャッシュします";
  const char* original = "[%s]のオリジナルファイルが開けません。キャッシュを消去します";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The rows share both folders, so each starts by clearing what the last one left. Removing a
    // missing file is no error here.
    fs::remove(Source());
    fs::remove(Copy());
    if (r.source) {
      testsupport::WriteFileBytes(Source(), kNew);
      SetTime(Source(), r.source_time);
    }
    if (r.copy) {
      testsupport::WriteFileBytes(Copy(), kOld);
      SetTime(Copy(), r.copy_time);
    }
    if (r.box == kCreated) ExpectBoxes({BoxText(created, "data")});
    if (r.box == kUpdated) ExpectBoxes({BoxText(updated, "data")});
    if (r.box == kOriginal) ExpectBoxes({BoxText(original, "data")});
    SetArchiveCacheDiscard(r.discard);
    RefreshArchiveCache("data");
    SetArchiveCacheDiscard(false);
    // Catches a box that was expected but never shown.
    EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u);
    switch (r.result) {
      case kAbsent: EXPECT_FALSE(fs::exists(Copy())); break;
      case kFresh:
        EXPECT_EQ(testsupport::ReadFileBytes(Copy()), kNew);
        EXPECT_EQ(GetTime(Copy()), r.source_time);  // the copy keeps the source's time
        break;
      case kKept:
        // Old bytes together with the old time show that the copy was not rewritten.
        EXPECT_EQ(testsupport::ReadFileBytes(Copy()), kOld);
        EXPECT_EQ(GetTime(Copy()), r.copy_time);
        break;
    }
    EXPECT_EQ(TemporaryFiles(cache_ / "c"), 0) << "no temporary copy is left";
  }
}

TEST_F(CacheTest, NoCacheFolderTouchesNothing) {
  SetArchiveCacheFolder("");
  testsupport::WriteFileBytes(Source(), kNew);
  RefreshArchiveCache("data");
  EXPECT_TRUE(fs::is_empty(cache_ / "c"));
  // The source written above is the one entry allowed, so nothing was made beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(game_ / "g"), fs::directory_iterator()), 1);
}

TEST_F(CacheTest, NamesMatchWithoutRegardToCase) {
  // Three spellings meet here: upper case for the source, mixed for the copy, lower in the call.
  // The source is 100000 units, or 10 ms, newer, well past the limit.
  testsupport::WriteFileBytes(Source("DATA3.ARC"), kNew);
  SetTime(Source("DATA3.ARC"), kBase + 100000);
  testsupport::WriteFileBytes(Copy("Data3.arc"), kOld);
  SetTime(Copy("Data3.arc"), kBase);
  ExpectBoxes({BoxText("[%s]が更新されました。キャッシュします", "data3")});
  RefreshArchiveCache("data3");
  EXPECT_EQ(testsupport::ReadFileBytes(Copy("Data3.arc")), kNew);
  // A single entry proves the existing Data3.arc was replaced under its own spelling, with no
  // second file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_ / "c"), fs::directory_iterator()), 1);
}

// A source that cannot be read (here a folder in its place) leaves no copy:
// the stale one is deleted so that the original is mounted, and the failure
// is reported.
TEST_F(CacheTest, FailedCopyIsReportedAndLeavesNoCopy) {
  fs::create_directories(Source());
  SetTime(Source(), kBase + 100000);
  testsupport::WriteFileBytes(Copy(), kOld);
  SetTime(Copy(), kBase);
  // Two boxes in this order: the update is announced before the copy is tried, and the failure
  // follows.
  ExpectBoxes({BoxText("[%s]が更新されました。キャッシュします", "data"),
               BoxText("[%s]のキャッシュへのコピーに失敗しました。キャッシュを消去します", "data")});
  RefreshArchiveCache("data");
  EXPECT_FALSE(fs::exists(Copy()));
  EXPECT_EQ(TemporaryFiles(cache_ / "c"), 0) << "no temporary copy is left";
}

TEST_F(CacheTest, NamesWithAFolderPartAreRefused) {
  testsupport::WriteFileBytes(Source(), kNew);
  // From the current directory, "../g/data" leads back to the source that was just written, so an
  // empty cache shows that the name was refused and not merely not found.
  for (const char* name : {"../g/data", "x\\data", "x/data"}) RefreshArchiveCache(name);
  EXPECT_TRUE(fs::is_empty(cache_ / "c"));
}

}  // namespace
}  // namespace engine
