// Registry functions over the file-backed store.
#include "engine/config/registry.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/config/decimal.h"
#include "engine/config/deffile.h"

namespace engine {

namespace {

// Maps the game's registry calls onto the RegStore functions. Readers and writers first turn their
// names into a split key path, through GamePath for the game's own key or SplitRegPath for a
// caller's path, then hand it to ReadText or Write. A missing path travels as an empty optional,
// which those two turn into "no value" or -1. Two caches sit in front: the key names, shared under
// a lock, and the last split path of each thread.
constexpr size_t kNameBuffer = 2048;
constexpr size_t kValueBuffer = 512;

struct KeyNames {
    std::mutex lock;
    bool read = false;
    char global[kNameBuffer] = {};
    char local[kNameBuffer] = {};
};

// The names are copied from the definition entries on the first call, so ReadDefFile has to run
// before it; otherwise the defaults stay until ResetRegKeyNames.
KeyNames& Names() {
    static KeyNames* names = new KeyNames;
    if (std::lock_guard<std::mutex> guard(names->lock); !names->read) {
        GetDefString("REG_GLOBAL", names->global, kNameBuffer, "SORVEK_SYSTEM");
        GetDefString("REG_LOCAL", names->local, kNameBuffer, "SORVEK_RUNTIME");
        names->read = true;
    }
    return *names;
}

// The game's key is the same at almost every call: the last one is kept
// (per thread) so that frequent reads do not split the path each time.
const std::optional<std::vector<std::string>>& GamePath(const char* global, const char* local) {
    static const std::optional<std::vector<std::string>> kNone;
    if (!global || !local) return kNone;
    thread_local std::string last_global, last_local;
    thread_local std::optional<std::vector<std::string>> last_path;
    thread_local bool have_last = false;
    // have_last matters on a thread's first call: two empty names would equal the empty initial
    // strings and return a path that was never split.
    if (!have_last || last_global != global || last_local != local) {
        last_global = global;
        last_local = local;
        last_path = SplitRegPath(std::string("Software\\") + global + "\\" + local);
        have_last = true;
    }
    // The reference points into this thread's cache, so a later call with other names changes what
    // it refers to.
    return last_path;
}

// A size of 4 turns "abcdef" into "abc" plus the terminator; a null text gives an empty string.
void CopyBounded(char* buffer, size_t size, const char* text) {
    if (!buffer || size == 0) return;
    std::strncpy(buffer, text ? text : "", size - 1);
    buffer[size - 1] = '\0';
}

// Null names, an absent value and an overlong one all give the same empty result, so callers
// cannot tell them apart.
std::optional<std::string> ReadText(RegRoot root, const std::optional<std::vector<std::string>>& key,
                                    const char* value) {
    if (!key || !value) return std::nullopt;
    auto text = RegStoreRead(root, *key, value);
    // compatibility: values are read into a 512-byte buffer; longer ones
    // count as missing.
    if (!text || text->size() >= kValueBuffer) return std::nullopt;
    return text;
}

// A null text is refused with -1, not stored as an empty value.
int Write(RegRoot root, const std::optional<std::vector<std::string>>& key, const char* value, const char* text,
          bool flush) {
    if (!key || !value || !text) return -1;
    return RegStoreWrite(root, *key, value, text, flush) ? 0 : -1;
}

int DeleteGameKey(RegRoot root, const char* global, const char* local) {
    auto top = global ? SplitRegPath(std::string("Software\\") + global) : std::nullopt;
    auto key = GamePath(global, local);
    if (!top || !key || !RegStoreKeyExists(root, *top)) return -1;
    RegStoreDeleteTree(root, *key);
    // Tested only after the game's key is gone, so another local key under the same global name
    // keeps the parent alive.
    if (RegStoreKeyIsEmpty(root, *top)) RegStoreDeleteTree(root, *top);
    return 0;
}

}  // namespace

const char* GetRegGlobalKey() { return Names().global; }
const char* GetRegLocalKey() { return Names().local; }

// Names() has released the lock by the time it returns, so taking it here does not deadlock. The
// old text stays in the buffers until the next Names() call refills them.
void ResetRegKeyNames() {
    KeyNames& names = Names();
    std::lock_guard<std::mutex> guard(names.lock);
    names.read = false;
}

// The default covers only a missing value: stored text without leading digits, such as "abc",
// reads as 0.
int ReadRegInt(const char* global, const char* local, const char* value, int default_value) {
    auto text = ReadText(RegRoot::CurrentUser, GamePath(global, local), value);
    return text ? ParseDecimal(*text) : default_value;
}

int WriteRegInt(const char* global, const char* local, const char* value, int number) {
    // The longest int, "-2147483648", needs 11 characters and a terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    return Write(RegRoot::CurrentUser, GamePath(global, local), value, text, false);
}

int ReadRegString(const char* global, const char* local, const char* value, const char* default_value, char* buffer,
                  size_t size) {
    CopyBounded(buffer, size, default_value);
    auto text = ReadText(RegRoot::CurrentUser, GamePath(global, local), value);
    if (!text) return -1;
    // Text longer than size - 1 is cut here and the call still answers 0.
    CopyBounded(buffer, size, text->c_str());
    return 0;
}

int WriteRegString(const char* global, const char* local, const char* value, const char* text) {
    return Write(RegRoot::CurrentUser, GamePath(global, local), value, text, false);
}

int WriteRegStringFlush(const char* global, const char* local, const char* value, const char* text) {
    return Write(RegRoot::CurrentUser, GamePath(global, local), value, text, true);
}

int ReadRegValueAt(RegRoot root, const char* path, const char* value, const char* default_value, char* buffer,
                   size_t size) {
    CopyBounded(buffer, size, default_value);
    // A null path becomes an empty optional, so the default stays in buffer and the answer is -1.
    auto text = ReadText(root, path ? SplitRegPath(path) : std::nullopt, value);
    if (!text) return -1;
    CopyBounded(buffer, size, text->c_str());
    return 0;
}

int WriteRegValueAt(RegRoot root, const char* path, const char* value, const char* text, bool flush) {
    return Write(root, path ? SplitRegPath(path) : std::nullopt, value, text, flush);
}

int DeleteRegKey(const char* global, const char* local) { return DeleteGameKey(RegRoot::CurrentUser, global, local); }

int DeleteRegKeyHklm(const char* global, const char* local) {
    return DeleteGameKey(RegRoot::LocalMachine, global, local);
}

// The name is taken as a whole path with no "Software\" put before it, and unlike DeleteGameKey
// the parent is left even when it ends up empty.
int DeleteRegSubkeys(RegRoot root, const char* name) {
    auto key = name ? SplitRegPath(name) : std::nullopt;
    return key && RegStoreDeleteTree(root, *key) ? 1 : 0;
}

}  // namespace engine
