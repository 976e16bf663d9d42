/*
 * Runs the end-of-program writes in a fixed order behind a once-only flag, then calls the
 * registered hooks in the order they were added.
 */
#include "save/save_at_exit.h"

#include <vector>

#include "graphics/text/glyph_cache_file.h"
#include "save/readmark_file.h"
#include "save/system_file.h"

namespace save {

namespace {
bool ExitSaveDone = false;
// Built at first use, so hooks can be added even during static initialisation.
std::vector<void (*)()>& Hooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}
}  // namespace

void SaveAtExit() {
    // Set first: a hook that ends the program comes back here.
    if (ExitSaveDone) return;
    ExitSaveDone = true;
    // The result is ignored, so a failed write does not hold back the later steps.
    WriteReadMarkFile();
    WriteSystemFile();
    graphics::CloseGlyphCache();
    for (void (*hook)() : Hooks()) hook();
}

void AddSaveAtExitHook(void (*hook)()) {
    if (!hook) return;
    for (void (*added)() : Hooks())
        if (added == hook) return;
    Hooks().push_back(hook);
}

void ForgetSaveAtExit() { ExitSaveDone = false; }

}  // namespace save
