// Small questions about the machine: system version, processor, memory,
// the user's special folders, and the Shift-JIS lead-byte test.
#pragma once

#include <cstdint>

namespace engine {

// The version tests answer as a current NT-family system does.
int IsWinNt();
int IsWinXpOrLater();
int IsWinVistaOrLater();
int HasMmx();
int GetProcessorCount();
// Available physical memory in bytes; never the all-ones value.
uint64_t GetAvailPhysMemory();
int IsSjisLeadByte(int byte);

// Shell special folders (CSIDL numbers).
constexpr int kFolderDocuments = 5;
constexpr int kFolderDesktop = 16;
// The folder's path (CP932) into a buffer of 260 bytes; 1 on success, 0 on
// failure. The owner window is unused here.
int GetShellFolderPath(void* owner, int folder, char* path);

// The desktop wallpaper cannot be set portably: nothing changes and the code
// for desktop settings that cannot be opened (3) is returned.
int SetWallpaper(const char* path, int style);

// Parses /proc/meminfo text: MemAvailable (else MemFree) in bytes, or 0.
uint64_t ParseMemAvailable(const char* meminfo);

}  // namespace engine
