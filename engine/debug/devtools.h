// Development aids that work with the author's tools: recompiling a script
// whose source is newer than its object, the editor jump to a failing line,
// the script position in the title, the text log of shown lines and the
// variable watch in the status bar. Nothing here acts in release mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TScriptObject;

// The compiler's answers (window messages to the main window).
constexpr unsigned kCompiledMessage = 0x9002;
constexpr unsigned kNotCompiledMessage = 0x9003;

// Set by the shell when the compiler answers with either message.
void SetCompilerDoneFlag(bool done);
bool GetCompilerDoneFlag();

// The editor's command template ("%fn%" the source, "%line%" the line;
// "" or "none": no editor) and the blank-separated watch list.
void SetEditorTemplate(const std::string& text);
const std::string& GetEditorTemplate();
void SetWatchList(const std::string& text);
const std::string& GetWatchList();

// The source of an object file on disk: "<name>.txt" in the folder above
// the object's when it opens, else "<name>.kvs" there (whether or not it
// exists). On-disk paths.
std::string FindObjectSource(const std::string& objectDiskPath);

// Compiles a source (on-disk path) with "SorvekCompile.exe" from the
// source's folder and waits, pumping messages, until it answers. A compiler
// that cannot be started answers "not compiled" at once (logged).
// Answers true when the compiler was started.
bool CompileScriptAndWait(const std::string& sourceDiskPath);
// The same without waiting (a dropped source).
bool RunScriptCompiler(const std::string& sourceDiskPath);

// Before an object is loaded by name: recompiles it when its source is newer
// (the load-object hook of the object loader).
void LoadObjectForDevelopment(const char* name);

// Opens the object's source at the line in the editor (the error reporter's
// and the menu's editor jump).
void OpenEditorAtLine(const TScriptObject* object, int line);
// The editor's argument list for a template, a source path and a line:
// blanks separate words, double quotes group them; the first "%fn%" and the
// first "%line%" of the template are replaced.
std::vector<std::string> EditorArguments(std::string_view editorTemplate, const std::string& sourcePath, int line);

// The script position (object and line) in the window title; the text log.
void ShowScriptPosInTitle();
void SetErrorPosText();
void AppendErrorPosText(std::string_view text);
const std::string& ErrorPosText();
// The watched variables' values in the status bar (at most every 10 ms).
void UpdateVariableWatch();
// The watch text for the current variables.
std::string FormatVariableWatch(const std::string& watchList);

// Installs the hooks: object loads, the editor jump, the watch, the log's
// open action.
void InstallDevelopmentTools();
// Forgets the text log, the position and the last watch time, and takes the
// object-load and open-document hooks out again (tests). The editor jump and
// the watch hook go with ResetErrorReportHooks and ResetRunHooks.
void ResetDevelopmentToolsForTests();

}  // namespace engine
