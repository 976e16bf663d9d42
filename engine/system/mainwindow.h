// The program's one top-level window: its handle, its window procedure with
// the chain of message handlers that the subsystems register, the message
// pump, the clipboard helpers of the boxes and the three hooks the boxes run.
#pragma once

#include "platform/win32_types.h"

namespace engine {

// A message handler: nonzero means "handled". A handler that wants a
// particular result for the message calls SetHandlerResult.
using TMessageHandler = int (*)(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM);
using TWindowHook = void (*)();

constexpr int kMessageHandlerSlots = 256;

void SetMainWindow(platform::HWND window);
// Owner of every box and dialog; null before the window exists.
platform::HWND GetMainWindow();
// The window's current title (at most 259 bytes); "" without a window.
const char* GetMainWindowCaption();

// Window procedure of the main window's class: every handler in
// registration order, results ORed; nonzero -> the result a handler set
// (0 if none), else the default window procedure. WM_DESTROY posts the quit
// message and reaches no handler.
platform::LRESULT MainWindowProc(platform::HWND window, platform::UINT message, platform::WPARAM wParam,
                                 platform::LPARAM lParam);
// Sets the result for the message being handled; returns value.
int SetHandlerResult(int value);
// 0 added; 1 not added (already there, or all 256 slots used).
int AddMessageHandler(TMessageHandler handler);
// 0 removed; 1 not registered. Safe while the chain is being walked: the
// handler after the removed one is still called.
int RemoveMessageHandler(TMessageHandler handler);

// Takes every waiting message: the quit message ends the process with its
// wParam as exit code (exit handlers run); messages from 0xC000 up are
// counted but not dispatched. Returns the count.
int PumpMessages();

// Put text (CP932) on the clipboard; 0, or -1 when it could not be done.
// After CopyTextToClipboard, the next AppendTextToClipboard appends to the
// clipboard's text while both fit in 4095 bytes.
int CopyTextToClipboard(const char* text);
int AppendTextToClipboard(const char* text);

void SetPreDialogHook(TWindowHook hook);
void RunPreDialogHook();
void SetLeaveFullScreenHook(TWindowHook hook);
void RunLeaveFullScreenHook();
void SetExitHook(TWindowHook hook);
// Runs the exit hook when one is set (Cancel of the Retry/Cancel box).
void RunExitHook();

// For tests: empties the handler table, hooks, window and clipboard flag.
void ResetMainWindowForTests();

}  // namespace engine
