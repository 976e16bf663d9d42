// The dialog templates of the program, as UTF-8 text compiled in. A set is
// one raw string; a new set is added to kDialogTemplateSets below.
//
// "DIALOG name flags caption" starts a template; below it one control per
// line, in the order they are laid out (top to bottom, "same" puts a
// control to the right of the one before): "KIND id flags text". Kinds:
// BUTTON, CHECK, RADIO, TEXT, ICON, LINK, GROUP, EDIT, COMBO, SLIDER, TAB,
// OWNER, LIST. The id -1 is for controls nobody asks for. Flags are "-" or a
// comma list of: hidden, disabled, default (the button Return presses),
// group (a radio button that starts a new group), center, same, w=pixels,
// h=lines (pixels for ICON, TAB, OWNER and LIST), x=pixels and y=pixels (a
// fixed place in the client area instead of the flow), max=bytes (EDIT); on the
// DIALOG line w=pixels (the client width) and visible (a modeless dialog
// shown at once). "\n" in a text is a line break; the text runs to the end
// of the line.
#pragma once

#include <string_view>

#include "resources/dialogs_save.h"
#include "resources/dialogs_settings.h"
#include "resources/dialogs_script.h"
#include "resources/dialogs_shell.h"

namespace resources {

inline constexpr std::string_view kDialogTemplateSets[] = {
    kShellDialogTemplates,
    kSettingsDialogTemplates,
    kSaveDialogTemplates,
    kScriptDialogTemplates,
};

}  // namespace resources
