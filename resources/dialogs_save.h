// The load/save dialog. Format: resources/dialogs.h. Places are the
// template's dialog units at one and a half pixels each; the preview (1061)
// is fixed at client pixel (10, 202). The list fills the tab's page below
// its two rows of tabs.
#pragma once

namespace resources {

constexpr const char* kSaveDialogTemplates = R"DIALOGS(
DIALOG LOADSAVE w=555 ゲームの保存と読み込み
BUTTON 1 default,x=390,y=345,w=75 OK
BUTTON 2 x=472,y=345,w=75 ｷｬﾝｾﾙ
TAB 1048 x=10,y=7,w=534,h=188 Tab1
LIST 1010 x=12,y=58,w=530,h=135
TEXT 1051 x=15,y=238,w=112,h=5
TEXT 1052 x=195,y=217,w=292 ロードするデータを指定してください
TEXT 1057 x=195,y=247,w=292 Static
TEXT 1049 x=195,y=277,w=292 Static
TEXT 1050 x=195,y=307,w=292 Static
OWNER 1061 x=10,y=202,w=175,h=165
)DIALOGS";

}  // namespace resources
