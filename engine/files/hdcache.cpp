#include "engine/files/hdcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "engine/files/atomic_file.h"
#include "engine/system/msgbox.h"
#include "platform/clock.h"
#include "platform/pathmap.h"

namespace engine {

namespace {

constexpr char kOriginalMissing[] =  // [%s]のオリジナルファイルが開けません。キャッシュを消去します
    "[%s]\x82\xCC\x83I\x83\x8A\x83W\x83i\x83\x8B\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8AJ\x82\xAF"
    "\x82\xDC\x82\xB9\x82\xF1\x81" "B\x83L\x83\x83\x83" "b\x83V\x83\x85\x82\xF0\x8F\xC1\x8B\x8E"
    "\x82\xB5\x82\xDC\x82\xB7";
constexpr char kCreated[] =  // [%s]が新規に作成されました。キャッシュします
    "[%s]\x82\xAA\x90V\x8BK\x82\xC9\x8D\xEC\x90\xAC\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\x83L\x83\x83\x83" "b\x83V\x83\x85\x82\xB5\x82\xDC\x82\xB7";
constexpr char kUpdated[] =  // [%s]が更新されました。キャッシュします
    "[%s]\x82\xAA\x8DX\x90V\x82\xB3\x82\xEA\x82\xDC\x82\xB5\x82\xBD\x81" "B\x83L\x83\x83\x83"
    "b\x83V\x83\x85\x82\xB5\x82\xDC\x82\xB7";
constexpr char kCopyFailed[] =  // [%s]のキャッシュへのコピーに失敗しました。キャッシュを消去します
    "[%s]\x82\xCC\x83L\x83\x83\x83" "b\x83V\x83\x85\x82\xD6\x82\xCC\x83R\x83s\x81[\x82\xC9\x8E"
    "\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x83L\x83\x83\x83" "b\x83V\x83\x85\x82\xF0"
    "\x8F\xC1\x8B\x8E\x82\xB5\x82\xDC\x82\xB7";

// A copy counts as current unless the source is newer by more than this
// many 100 ns units (0.25 ms): file systems store times with less precision.
constexpr uint64_t kTimeMargin = 2500;
constexpr int kOpenRetries = 20;
constexpr uint32_t kRetryDelayMs = 5;

std::string g_folder;
bool g_discard = false;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Last-write time in 100 ns units.
uint64_t WriteTime(const struct stat& st) {
  return static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
}

// The path of name.arc in a folder: the existing entry of any letter case,
// else the name as it is (for creating it).
std::optional<std::string> PathIn(const std::string& folder, const std::string& file) {
  if (auto found = platform::ResolvePlainName(folder, file)) return found;
  return platform::MapPathForCreate(file, folder);
}

// Copies the whole file through the atomic writer, keeping the source's time
// stamp as a copy on the original system does; the stamp decides whether the
// next start copies again.
bool CopyArchive(FILE* source, const struct stat& source_st, const std::string& copy) {
  TAtomicFile out;
  if (!BeginAtomicFile(out, copy)) return false;
  static char buffer[1 << 16];
  for (;;) {
    size_t got = std::fread(buffer, 1, sizeof buffer, source);
    if (got > 0 && !WriteAtomicFile(out, buffer, got)) return false;
    if (got < sizeof buffer) {
      if (std::ferror(source)) return false;
      break;
    }
  }
  struct timespec times[2] = {source_st.st_atim, source_st.st_mtim};
  return futimens(out.fd, times) == 0 && CommitAtomicFile(out);
}

void CopyOrReport(FILE* source, const struct stat& source_st, const std::string& copy,
                  const char* name) {
  if (CopyArchive(source, source_st, copy)) return;
  // A stale or damaged copy would be mounted in place of the original:
  // remove it so that the original is used now and the next start copies.
  std::remove(copy.c_str());
  ShowWarningBox(kCopyFailed, name);
}

}  // namespace

void SetArchiveCacheFolder(const std::string& disk_folder) { g_folder = disk_folder; }
const std::string& GetArchiveCacheFolder() { return g_folder; }
void SetArchiveCacheDiscard(bool discard) { g_discard = discard; }

void RefreshArchiveCache(const char* name) {
  if (g_folder.empty() || !name) return;
  std::string file = std::string(name) + ".arc";
  if (!platform::IsPlainFileName(file)) return;
  std::optional<std::string> copy = PathIn(g_folder, file);
  if (!copy) return;
  if (g_discard) std::remove(copy->c_str());

  FILE* source = nullptr;
  for (int attempt = 0; !source; ++attempt) {
    if (std::optional<std::string> path = PathIn("", file)) source = std::fopen(path->c_str(), "rb");
    if (source) break;
    if (!Exists(*copy)) return;  // nothing to cache
    if (attempt == kOpenRetries) {
      ShowInfoBox(kOriginalMissing, name);
      std::remove(copy->c_str());
      return;
    }
    platform::Sleep(kRetryDelayMs);
  }
  struct stat source_st, copy_st;
  if (fstat(fileno(source), &source_st) != 0) {
    std::fclose(source);
    return;
  }
  if (stat(copy->c_str(), &copy_st) != 0) {
    ShowInfoBox(kCreated, name);
    CopyOrReport(source, source_st, *copy, name);
  } else if (WriteTime(source_st) > WriteTime(copy_st) + kTimeMargin) {
    ShowInfoBox(kUpdated, name);
    CopyOrReport(source, source_st, *copy, name);
  }
  std::fclose(source);
}

}  // namespace engine
