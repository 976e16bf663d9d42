// The load/save dialog "LOADSAVE": a tabbed list of the save slots with
// their chapters, comments and dates, and a preview of the selected slot's
// thumbnail. Scripts open it with loadsave_dialog; its answer is a slot
// number for the slot commands.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace graphics {
struct TPage;
}

namespace save {

// Runs the dialog owned by the main window: load (1) or save (0) mode, the
// slot to mark NEW. The chosen slot, or -1.
int32_t RunLoadSaveDialog(int mode, int32_t highlighted);
intptr_t LoadSaveDlgProc(platform::HWND dialog, platform::UINT message, platform::WPARAM wParam,
                         platform::LPARAM lParam);
// The preview of the dialog that is open (null when none is shown).
const graphics::TPage* LoadSaveDialogPreview();

void RegisterLoadSaveDialogCommand();

}  // namespace save
