// What must outlive the run is written once, when the program ends.
#pragma once

namespace save {

// Once per run (whichever exit path comes first): the read marks, the
// system file, a changed glyph cache, then the added hooks (the sound's
// stop, which the audio layer adds).
void SaveAtExit();
void AddSaveAtExitHook(void (*hook)());
// The next SaveAtExit acts again (tests).
void ForgetSaveAtExit();

}  // namespace save
