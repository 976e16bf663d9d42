// The outside-debugger link: break points on script lines, stepping, and
// variable queries, driven by a debugger program that the command line
// names ("/DEBUG:<n>"). Messages travel over platform/debug_link.h; the
// numbers and records are the debugger's protocol and must not change.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_types.h"

namespace engine {

// Messages from the engine to the debugger.
constexpr platform::UINT kDbgHello = 0xA000;  // wParam: the engine's window id
constexpr platform::UINT kDbgExit = 0xA001;
constexpr platform::UINT kDbgReady = 0xA002;
// Messages from the debugger to the engine's window.
constexpr platform::UINT kDbgResume = 0xA003;
constexpr platform::UINT kDbgAddBreakPoint = 0xA004;
constexpr platform::UINT kDbgClearBreakPoints = 0xA005;
constexpr platform::UINT kDbgStepOver = 0xA007;
constexpr platform::UINT kDbgStepIn = 0xA008;
constexpr platform::UINT kDbgStepDeeper = 0xA009;
constexpr platform::UINT kDbgContinue = 0xA00A;
constexpr platform::UINT kDbgRemoveBreakPoint = 0xA00C;
constexpr platform::UINT kDbgBreakNextLine = 0xA00D;
constexpr platform::UINT kDbgQueryVariable = 0xA00E;
constexpr platform::UINT kDbgQueryString = 0xA00F;
constexpr platform::UINT kDbgQueryLocal = 0xA011;
constexpr platform::UINT kDbgLocalPayload = 0xA012;
constexpr platform::UINT kDbgVariablePayload = 0xA013;

// Copied-data records (dwData).
constexpr uint32_t kDbgRecordBreak = 0;   // TBreakPointRecord, 72 bytes
constexpr uint32_t kDbgRecordCell = 1;    // key, type, scope, payload as u32
constexpr uint32_t kDbgRecordString = 2;  // the text with its NUL
constexpr size_t kBreakPointRecordSize = 72;
constexpr int kMaxBreakPoints = 64;

struct TBreakPoint {
    uint32_t name_key;  // of the script object
    int32_t line;
};

// Points the line instruction's hooks at the link.
void InstallDebuggerLink();
// Once at start-up, after the main window exists: links to the debugger the
// command line names and waits until it has sent its break points and a
// resume. Without "/DEBUG:" (or with 0) nothing happens.
void ConnectDebugger(const std::string& commandLine);
// Nonzero while a debugger is linked (the engine's id for it).
uint32_t GetDebuggerWindow();
// On every executed line while linked: stops when a step or a break point
// asks for it, serving the debugger's messages until it resumes.
void CheckBreakPoint(int line);
int HandleDebuggerMessage(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                          platform::LPARAM lParam);
void NotifyDebuggerExit();

// Read-back for tests.
int CountBreakPoints();
TBreakPoint BreakPointAt(int index);
bool IsStoppedAtBreakPoint();
// Acts as linked without a transport (what a debugger's break test costs).
void LinkDebuggerForTests();
// Forgets link, break points, steps and tokens.
void ResetDebuggerForTests();
// The empty passes of the connect wait before the question (tests shorten it).
void SetDebuggerConnectPassesForTests(int passes);

// The value tokens that stand for string and array objects in the cells the
// debugger is sent: nonzero ids, never an address.
uint32_t TokenForCell(const struct TScriptValue& cell, int32_t threadId, int32_t depth, int32_t index);
// The text of the string a token stands for, while the variable it came
// from still holds that very string; false otherwise.
bool TokenText(uint32_t token, std::string& text);
void ClearValueTokens();

}  // namespace engine
