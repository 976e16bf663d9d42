// The run loop while a game runs: passes over the script threads, end
// processing, frames, messages, system requests and input delivery.
#pragma once

#include <cstdint>

namespace engine {

enum TVmStateValue : int {
    kVmRunOn = 0,
    kVmWait = 1,         // the current built-in runs again next pass
    kVmLoad = 2,         // a save is to be loaded: RunInterpreter returns 2
    kVmEndTurn = 4,      // the current thread's turn ends
    kVmStop = 5,         // RunInterpreter returns 5
};
extern int VmState;

// Answers 2 (load requested) or 5 (main thread gone, no thread left, or a
// confirmed return to the title).
int RunInterpreter();
int SetVmState(int value);  // answers the value

// One turn of the current thread: executes until VmState is not 0. Used by
// RunInterpreter, and by native code that must run a thread's call at once.
void ExecuteTurn();

// Bounds how many more instructions run, for tools that run code nobody
// wrote (the interpreter's fuzz target): once they are used up, every turn
// ends at once with VmState 5, so RunInterpreter returns 5 as if the game had
// ended. Unbounded (the default) with kNoInstructionBudget.
inline constexpr uint64_t kNoInstructionBudget = UINT64_MAX;
void SetInstructionBudget(uint64_t instructions);
uint64_t GetInstructionBudget();
// Runs of plain instructions go through one handler each (on by default);
// off, every instruction takes the bound-checked step. Both give the same
// results: tests run code both ways.
void SetDecodedForms(bool on);

// For native callers that have pushed the arguments last-first on the
// current thread: the call starts when the thread continues. With discard
// the function's result is released when it returns; without, it stays on
// the caller's stack where the arguments were.
void CallScriptFunction(uint32_t function_key, int32_t argument_count, int discard);
// Every running thread is asked to end; the current turn ends.
void EndAllThreads();
// Asks "タイトルに戻ります。よろしいですか？"; on Yes the next pass returns 5.
void RequestReturnToTitle();
// The current line counts as read (after a save is loaded).
void MarkLineRead();
// The definition-file values the loop reads once (AGGSKIP) are read again on
// next use.
void ForgetRunLoopSettings();
// 0 when some thread can run now or waits are skipped, else at most 1.
uint32_t GetIdleSleepTime();

// Ends the current thread after bad code: reported through the script error
// path, the thread is destroyed at the end of its turn.
void AbortThreadForBadCode(const char* what);

}  // namespace engine
