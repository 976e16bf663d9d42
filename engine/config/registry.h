// Registry values of the game: text values under the user's key
// "Software\<REG_GLOBAL>\<REG_LOCAL>" of the registry store, plus the
// machine-wide namespace. Every value is text; integers are decimal text.
// Functions answer 0 on success and -1 on failure unless said otherwise.
#pragma once

#include <cstddef>

#include "engine/config/regstore.h"

namespace engine {

// REG_GLOBAL / REG_LOCAL of the definition file (defaults "SORVEK_SYSTEM",
// "SORVEK_RUNTIME"), read on first use.
const char* GetRegGlobalKey();
const char* GetRegLocalKey();

// The stored value's decimal conversion, else the default.
int ReadRegInt(const char* global, const char* local, const char* value, int default_value);
int WriteRegInt(const char* global, const char* local, const char* value, int number);
// Copies the default into buffer, then the stored text over it when there is
// one; 0 when the stored text was found, -1 when the default stands. Values
// of 512 bytes or more read as missing.
int ReadRegString(const char* global, const char* local, const char* value, const char* default_value, char* buffer,
                  size_t size);
int WriteRegString(const char* global, const char* local, const char* value, const char* text);
// The same, then the store is synced to disk (flags that must survive a
// crash of the program).
int WriteRegStringFlush(const char* global, const char* local, const char* value, const char* text);

// The same on any root and key path ("Software\\...").
int ReadRegValueAt(RegRoot root, const char* path, const char* value, const char* default_value, char* buffer,
                   size_t size);
int WriteRegValueAt(RegRoot root, const char* path, const char* value, const char* text, bool flush);

// Deletes Software\global\local with everything below it, then Software\global
// when nothing is left in it; 0 when Software\global existed, else -1.
int DeleteRegKey(const char* global, const char* local);
int DeleteRegKeyHklm(const char* global, const char* local);
// 1 when the key (a path) was deleted with everything below it.
int DeleteRegSubkeys(RegRoot root, const char* name);

// Forgets the cached key names (tests).
void ResetRegKeyNames();

}  // namespace engine
