// The save root: the folder in front of every path the player writes (save
// data, system file, read marks, glyph caches, the debug log). Start-up sets
// it; until then paths are used as they are.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The root as a game path (CP932, Windows separators allowed; a leading "/"
// is an absolute on-disk path). Empty = none.
void SetSaveRoot(std::string_view root);
const std::string& GetSaveRoot();

// root + "\\" + path when a root is set, else path unchanged. Returns its own
// string (no shared buffer that the next call overwrites, no length limit).
std::string MakeSavePath(std::string_view path);

// The save-root rules of start-up, after the definition file is read:
// - fast_read_folder (development mode: the first line of the fast-read file;
//   empty when none): its "savedata" subfolder is created and it is the root;
// - else current_folder is the root;
// - save_to_documents (SAVETOMYDOC = 1): documents\inst_folder\inst_to,
//   created level by level.
// Answers the root that was set. A folder that cannot be created is left to
// the first write to report.
std::string ChooseSaveRoot(std::string_view fast_read_folder, std::string_view current_folder,
                           bool save_to_documents, std::string_view documents,
                           std::string_view inst_folder, std::string_view inst_to);

// Creates every missing level of a game path; 0 done, 1 when a level can
// neither be found nor created.
int CreateFolderPath(std::string_view path);

}  // namespace engine
