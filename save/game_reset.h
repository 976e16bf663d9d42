// The clean engine state that every run of the game starts from.
#pragma once

namespace save {

// Steps of the reset that belong to parts not built yet run through these
// hooks (input, screen shake, run modes, audio, sprites, hooks, text layer,
// clock, read marks, system file, menu); each defaults to nothing.
struct TResetHooks {
    void (*before_threads)();  // everything up to the variable tables
    void (*after_threads)();   // the menu refresh
};
extern TResetHooks ResetHooks;

// Screen shake, run modes, pages that are not kept and the clock reset;
// game-global variables emptied (the table is created on first use); every
// script thread destroyed and a new main thread (id 0) made current with its
// top frame.
void ResetGameState();

}  // namespace save
