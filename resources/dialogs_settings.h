// The user settings dialogs and the pages of the combined one. Format:
// resources/dialogs.h. The owner-painted areas 1100 hold the font samples.
#pragma once

namespace resources {

// A control id is unique within one template and means something else in the next: 1004 is the
// skip check in SPEEDCONFIG but the male voice check in VOLUMECONFIG, so code must pair an id with
// its dialog. Empty labels hold the first column in place: the SPEEDCONFIG heading row, 100 + 160
// + 140 pixels, comes to the same 400 as a 100 pixel label with its 300 pixel slider. The SUB_
// pages carry no buttons, since CONFIG_ALL puts 1, 1000 and 2 below its tab. Each radio set needs
// "group" on its first button, or it would join the set before it.
constexpr const char* kSettingsDialogTemplates = R"DIALOGS(
DIALOG SPEEDCONFIG w=440 スピード設定
TEXT -1 w=100 
TEXT -1 same,w=160 高速
TEXT -1 same,w=140 低速
TEXT -1 w=100 画面効果
SLIDER 1001 same,w=300
TEXT -1 w=100 文字表示
SLIDER 1002 same,w=300
TEXT -1 w=100 オートモード
SLIDER 1003 same,w=300
CHECK 1004 - CTRLキーのスキップ動作は既読のみ
BUTTON 1000 w=90 初期化
BUTTON 1 same,default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG VOLUMECONFIG w=440 サウンド設定
TEXT -1 w=100 
TEXT -1 same,w=160 最小
TEXT -1 same,w=140 最大
TEXT -1 w=100 音楽
SLIDER 1001 same,w=300
TEXT -1 w=100 音声
SLIDER 1002 same,w=300
TEXT -1 w=100 効果音
SLIDER 1003 same,w=300
CHECK 1004 - 男性の音声をＯＦＦ
CHECK 1005 - 女性の音声をＯＦＦ
CHECK 1006 - 音楽をＯＦＦ
CHECK 1008 - 効果音をOFF
BUTTON 1000 w=90 初期化
BUTTON 1 same,default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG VOICE_SETUP w=560 音声個別設定
TEXT -1 - ＯＦＦにする音声をチェックしてください
GROUP 1049 hidden,w=180 
CHECK 1004 same,w=180 
CHECK 1005 same,w=180 
GROUP 1050 hidden,w=180 
CHECK 1006 same,w=180 
CHECK 1008 same,w=180 
GROUP 1057 hidden,w=180 
CHECK 1013 same,w=180 
CHECK 1014 same,w=180 
GROUP 1063 hidden,w=180 
CHECK 1015 same,w=180 
CHECK 1016 same,w=180 
GROUP 1064 hidden,w=180 
CHECK 1017 same,w=180 
CHECK 1018 same,w=180 
GROUP 1065 hidden,w=180 
CHECK 1019 same,w=180 
CHECK 1020 same,w=180 
GROUP 1066 hidden,w=180 
CHECK 1021 same,w=180 
CHECK 1022 same,w=180 
GROUP 1067 hidden,w=180 
CHECK 1023 same,w=180 
CHECK 1024 same,w=180 
GROUP 1068 hidden,w=180 
CHECK 1025 same,w=180 
CHECK 1026 same,w=180 
GROUP 1069 hidden,w=180 
CHECK 1027 same,w=180 
CHECK 1028 same,w=180 
GROUP 1070 hidden,w=180 
CHECK 1029 same,w=180 
CHECK 1030 same,w=180 
GROUP 1071 hidden,w=180 
CHECK 1031 same,w=180 
CHECK 1032 same,w=180 
GROUP 1072 hidden,w=180 
CHECK 1033 same,w=180 
CHECK 1034 same,w=180 
GROUP 1073 hidden,w=180 
CHECK 1035 same,w=180 
CHECK 1036 same,w=180 
GROUP 1074 hidden,w=180 
CHECK 1037 same,w=180 
CHECK 1038 same,w=180 
CHECK 1039 - 音声は全てOFF
BUTTON 1 default,w=90 OK

DIALOG SELFONT w=420 フォント選択
TEXT -1 - フォント名
COMBO 1009 -
OWNER 1100 w=400,h=80
BUTTON 1 default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG CONFIG_ALL w=560 コンフィグレーション
TAB 1048 h=380
BUTTON 1 default,w=90 OK
BUTTON 1000 same,w=90 初期化
BUTTON 2 same,w=90 ｷｬﾝｾﾙ

DIALOG SUB_SPEEDCONFIG - 
TEXT -1 w=110 
TEXT -1 same,w=200 高速
TEXT -1 same,w=180 低速
TEXT -1 w=110 画面効果
SLIDER 1001 same,w=400
TEXT -1 w=110 文字表示
SLIDER 1002 same,w=400
TEXT -1 w=110 オートモード
SLIDER 1003 same,w=400
CHECK 1004 - CTRLキーのスキップ動作は既読のみ
CHECK 1005 - 選択肢後もスキップを継続
CHECK 1008 - クイックセーブ時に確認ダイアログを表示する
CHECK 1006 - クイックロード時に確認ダイアログを表示する

DIALOG SUB_VOLUMECONFIG - 
TEXT -1 w=110 
TEXT -1 same,w=200 最小
TEXT -1 same,w=180 最大
TEXT -1 w=110 音楽
SLIDER 1001 same,w=400
TEXT -1 w=110 音声
SLIDER 1002 same,w=400
TEXT -1 w=110 効果音
SLIDER 1003 same,w=400
CHECK 1004 w=250 男性の音声をＯＦＦ
CHECK 1005 same,w=250 女性の音声をＯＦＦ
CHECK 1006 w=250 音楽をＯＦＦ
CHECK 1008 same,w=250 効果音をOFF
CHECK 1015 - 次テキスト表示時に音声を停止する
CHECK 1014 - 人物の場所に合わせて音声をパンニング
CHECK 1016 - 音声再生中にBGM音量を下げる
TEXT -1 w=110 
SLIDER 1062 same,w=400

DIALOG SUB_SCREENOPTION - 
RADIO 1054 group,w=200 ウインドウモード
RADIO 1055 same,w=200 フルスクリーンモード
CHECK 1005 - 常に手前に表示
TEXT -1 - フルスクリーンモード時の画面設定
COMBO 1009 -
CHECK 1006 - 終了時にウィンドウの位置を保存
CHECK 1008 - 全画面時に拡大する（中～低速にパフォーマンスは低下）
RADIO 1056 group,w=230 1280x720(実サイズ / 高速 / 推奨)
RADIO 1057 same,w=110 1024x576
RADIO 1092 same,w=110 800x450

DIALOG SUB_SELFONT - 
TEXT -1 w=90 フォント名
COMBO 1009 same,w=400
CHECK 1004 w=120 アンチエイリアス
CHECK 1005 same,w=120 影付き
CHECK 1006 same,w=120 縁取り
CHECK 1008 same,w=120 太字
OWNER 1100 w=500,h=260

DIALOG EXTRASETUP w=480 拡張設定
GROUP -1 - ウインドウ色
RADIO 1054 group,w=110 緑
RADIO 1055 same,w=110 青
RADIO 1075 same,w=110 深青
RADIO 1076 same,w=110 パープル
RADIO 1077 w=110 プラム
RADIO 1078 same,w=110 茶
RADIO 1079 same,w=110 深緑
RADIO 1089 same,w=110 灰
GROUP -1 - '」'(閉じ括弧) 直後に文章が続く場合のキー待ち
RADIO 1081 group,w=220 クリックを待つ
RADIO 1082 same,w=220 クリックを待たない
GROUP -1 - クリックでの音声
RADIO 1090 group,w=220 音声を消去
RADIO 1091 same,w=220 音声継続
GROUP -1 hidden Ｈシーン（♂×♀）の動作
RADIO 1083 group,hidden,w=150 通常プレイ
RADIO 1084 same,hidden,w=150 ダイジェスト・モード
RADIO 1085 same,hidden,w=150 完全カット
GROUP -1 hidden Ｈシーン（♀×♀）の動作
RADIO 1086 group,hidden,w=150 通常プレイ
RADIO 1087 same,hidden,w=150 ダイジェスト・モード
RADIO 1088 same,hidden,w=150 完全カット
GROUP -1 - Ｈシーンの音声カット
CHECK 1004 w=220 ♂ボイスをカット
CHECK 1005 same,w=220 ♀ボイスをカット
BUTTON 1 default,w=90 OK
BUTTON 2 same,w=90 ｷｬﾝｾﾙ
)DIALOGS";

}  // namespace resources
