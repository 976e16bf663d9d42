// The file-backed registry store: a text file per root under the user's
// config folder, holding keys (paths of CP932 names) with text values.
// Names and values are escaped bytes, never file-system paths. Every change
// is a read-modify-write under an advisory lock, replacing the file through
// a temporary file and a rename, so other processes see whole states only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class RegRoot { CurrentUser, LocalMachine };

struct TRegValue {
    std::string name;
    std::string type;  // "sz" for text; anything else reads as missing
    std::string data;
};

struct TRegKey {
    std::vector<std::string> path;  // components, CP932
    std::vector<TRegValue> values;
};

struct TRegStore {
    std::vector<TRegKey> keys;  // parents are listed as keys of their own
};

// The store's file format. Parsing never fails: lines it does not know are
// skipped.
TRegStore ParseRegStore(std::string_view text);
std::string FormatRegStore(const TRegStore& store);

// Splits "a\\b\\c" into components at "\\" (walking whole characters);
// nullopt when a component is empty.
std::optional<std::vector<std::string>> SplitRegPath(std::string_view path);

// The folder of the store files; default $XDG_CONFIG_HOME/sorvek (or
// ~/.config/sorvek). Tests point it at a temporary folder.
void SetRegistryFolder(const std::string& folder);
std::string GetRegistryFolder();

// Operations on one root's file. Reads see the file as it is now.
std::optional<std::string> RegStoreRead(RegRoot root, const std::vector<std::string>& key, std::string_view name);
// Creates the key and its parents. flush also syncs file and folder to disk.
bool RegStoreWrite(RegRoot root, const std::vector<std::string>& key, std::string_view name, std::string_view text,
                   bool flush);
// Deletes the key with everything below it; false when it did not exist or
// the store could not be written.
bool RegStoreDeleteTree(RegRoot root, const std::vector<std::string>& key);
bool RegStoreKeyExists(RegRoot root, const std::vector<std::string>& key);
// True when the key exists and has neither subkeys nor values.
bool RegStoreKeyIsEmpty(RegRoot root, const std::vector<std::string>& key);

}  // namespace engine
