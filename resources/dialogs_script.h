// The dialogs that scripts open themselves. Format: resources/dialogs.h.
#pragma once

namespace resources {

constexpr const char* kScriptDialogTemplates = R"DIALOGS(
DIALOG ENTER_STRING w=400 文字列入力
TEXT 1049 h=3 
EDIT 1011 max=2047 
BUTTON 1 default,w=90 OK
)DIALOGS";

}  // namespace resources
