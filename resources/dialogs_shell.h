// The shell's own dialogs: about, user support, screen options and the
// start-up notice. Format: resources/dialogs.h.
#pragma once

namespace resources {

// The raw string passes "\n" on as two characters, a backslash and an n, so the template reader
// has to turn them into a line break. ABOUTDIALOG_DEBUG keeps ids 1007 and 1012 of ABOUTDIALOG,
// and SCREENOPTION_REDUCE keeps 1009, 1005 and 1006 of SCREENOPTION, so code filling those
// controls can serve both forms. In SCREENOPTION_REDUCE the radios 1054, 1055 and 1075 form one
// set, opened by the "group" on 1054. NAMECACHE has no button, so the program must close it.
constexpr const char* kShellDialogTemplates = R"DIALOGS(
DIALOG ABOUTDIALOG w=360 バージョン情報
ICON -1 h=32 SYSTEM_ICON
TEXT 1007 center,h=5
LINK 1012 -
BUTTON 1 default,w=90 OK

DIALOG ABOUTDIALOG_DEBUG w=560 バージョン情報
ICON -1 h=32 SYSTEM_ICON
TEXT 1007 same,center,w=480,h=5
LINK 1012 -
CHECK 1004 w=300 音声抜けをDialogBoxにて表示
CHECK 1013 same ログに記録
CHECK 1005 w=300 画像抜けをDialogBoxにて表示
CHECK 1014 same ログに記録
CHECK 1008 w=300 音声再生の倍速化(16bit/Monoのみ)
CHECK 1006 same エラー行を自動で開く
TEXT -1 h=2 変数ウオッチ : ステータスバーに変数を表示できます(@と#のみ)\nスペースで区切って入れて下さい 例)@flag_a #flag_a @pic_back$@PIC
EDIT 1011 max=259 
GROUP -1 - エディタ設定
TEXT -1 h=4 ソースフォルダ、エディタの設定をすると、[F11]にて\n実行中のソース位置をエディタで開くことが出来ます。\nエディタ設定の%fn%はファイル名に%line%はライン数に\n変換されます。
EDIT 1010 max=259 
BUTTON 1 default,w=90 OK

DIALOG USERSUPPORT w=360 ユーザーサポート
ICON -1 h=32 SYSTEM_ICON
TEXT 1007 center,h=2 より新しいサポート情報は\n下記のホームページにてご確認ください。
LINK 1012 -
TEXT 1060 h=6 
BUTTON 1 default,w=90 OK

DIALOG SCREENOPTION w=400 スクリーン詳細設定
TEXT -1 - 全画面モード
COMBO 1009 - 
CHECK 1005 - 常に手前に表示
CHECK 1006 - 全画面時に拡大する（中～低速にパフォーマンスは低下）
BUTTON 1 default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG SCREENOPTION_REDUCE w=400 スクリーン詳細設定
TEXT -1 - 全画面モード
COMBO 1009 - 
CHECK 1005 - 常に手前に表示
CHECK 1006 - 全画面時に拡大する（中～低速にパフォーマンスは低下）
GROUP -1 - 画面サイズ
RADIO 1054 group 1280x720(実サイズ / 高速 / 推奨)
RADIO 1055 - 1024x576
RADIO 1075 - 800x450
BUTTON 1 default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG NAMECACHE w=320 NAMECACHE
TEXT -1 center,h=2 ファイル名のキャッシュを作成しています。\nしばらくお待ちください。
)DIALOGS";

}  // namespace resources
