#include "shell/winmain.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <ctime>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "audio/audio_channels.h"
#include "audio/movie.h"
#include "audio/numbered_channels.h"
#include "audio/sound_device.h"
#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/config/user_settings.h"
#include "engine/debug/box_commands.h"
#include "engine/debug/debugger.h"
#include "engine/debug/devtools.h"
#include "engine/debug/error.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "engine/files/atomic_file.h"
#include "engine/files/crc.h"
#include "engine/files/ffopen.h"
#include "engine/files/hdcache.h"
#include "engine/library/general.h"
#include "engine/library/random.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/system/sysinfo.h"
#include "engine/system/windowutil.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "graphics/images/image_cache.h"
#include "graphics/pages/page.h"
#include "graphics/pages/page_commands.h"
#include "engine/vm/run_modes.h"
#include "platform/signals.h"
#include "shell/menu_shell.h"
#include "graphics/screen/screen_commands.h"
#include "graphics/screen/present.h"
#include "graphics/screen/capture.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/frontbuffer_commands.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/backlog.h"
#include "graphics/text/font_commands.h"
#include "graphics/text/glyph_cache_build.h"
#include "graphics/text/glyph_cache_file.h"
#include "mahjong/commands.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/pathmap.h"
#include "platform/platform.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "resources/strings.h"
#include "shell/shell_dialogs.h"
#include "save/game_reset.h"
#include "save/save_state.h"
#include "save/load_save.h"
#include "save/loadsave_dialog.h"
#include "save/system_requests.h"
#include "save/save_at_exit.h"
#include "save/save_file_dialog.h"
#include "save/slot_commands.h"
#include "save/slot_hooks.h"
#include "shell/exit_steps.h"
#include "shell/display_state.h"
#include "shell/folders.h"
#include "shell/input_commands.h"
#include "shell/input_state.h"
#include "shell/settings_commands.h"
#include "shell/desktop_commands.h"
#include "shell/mouse_events.h"
#include "shell/instance.h"
#include "shell/shell_handler.h"
#include "shell/settings_dialogs.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"
#include "shell/system_request_glue.h"

namespace shell {

using namespace engine;

TShellState Shell;

namespace {
bool RunsFromSlowMedium(const std::string& here, const std::string& folder);
}  // namespace

bool (*UseArchiveCacheFolder)(const std::string&, const std::string&) = RunsFromSlowMedium;

namespace {

const char* G() { return GetRegGlobalKey(); }
const char* L() { return GetRegLocalKey(); }

std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

void MountGroup(const char* base, int parameter, bool refreshCache) {
    for (int n = 12; n >= 0; --n) {
        std::string name = n ? std::string(base) + std::to_string(n) : std::string(base);
        if (refreshCache) RefreshArchiveCache(name.c_str());
        int result = MountArchive(name.c_str(), parameter);
        if (std::string(base) == "update" || std::string(base) == "fastdata") SetReleaseMode(result);
    }
}

void MountReleaseArchives() {
    SetReleaseMode(-2);
    MountGroup("update", 0, false);
    MountGroup("fastdata", 0, false);
    if (GetReleaseMode() == -2) SetReleaseMode(2);
}

std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

bool SameDevice(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

bool IsReadOnlyMedium(const std::string& folder) {
    struct statvfs st;
    return statvfs(folder.c_str(), &st) == 0 && (st.f_flag & ST_RDONLY);
}

bool RunsFromSlowMedium(const std::string& here, const std::string& folder) {
    return !SameDevice(here, folder) && IsReadOnlyMedium(here);
}

// Steps 4 to 7: the save root and the hard-disk cache folder.
void ChooseSaveRoot() {
    Shell.save_root.clear();
    Shell.cache_folder.clear();
    if (GetReleaseMode() != 1) {
        auto lines = ReadFastReadLines(1);
        if (!lines.empty()) {
            auto folder = platform::Cp932ToUtf8Strict(lines[0]);
            if (folder && !folder->empty()) {
                std::string savedata = *folder + (folder->back() == '/' ? "" : "/") + "savedata";
                CreateSaveFolder(savedata);
                Shell.save_root = *folder;
                if (UseArchiveCacheFolder(CurrentFolder(), *folder)) Shell.cache_folder = *folder;
            }
        }
    }
    if (Shell.save_root.empty()) Shell.save_root = CurrentFolder();
    if (GetDefInt("SAVETOMYDOC", 0) == 1) {
        char documents[260];
        char instfol[260], instto[260];
        GetDefString("INSTFOL", instfol, sizeof instfol, "SorvekGames");
        GetDefString("INSTTO", instto, sizeof instto, "SorvekGames");
        if (GetShellFolderPath(nullptr, kFolderDocuments, documents)) {
            auto docs = platform::Cp932ToUtf8Strict(documents);
            auto a = platform::Cp932ToUtf8Strict(instfol);
            auto b = platform::Cp932ToUtf8Strict(instto);
            if (docs && a && b && platform::IsPlainFileName(instfol) && platform::IsPlainFileName(instto)) {
                Shell.save_root = *docs + "/" + *a + "/" + *b;
                engine::CreateFolderPath(Shell.save_root);
            }
        }
    }
}

// The settings that other parts read live in the engine's globals; the
// setters clamp NANIDO and GameSpeed.
void ReadShellRegistry() {
    SetNanido(ReadRegInt(G(), L(), "NANIDO", 1));
    SetGameSpeed(ReadRegInt(G(), L(), "GameSpeed", 1));
    SetReprotNoVoice(ReadRegInt(G(), L(), "ReprotNoVoice", 0));
    SetReprotNoPic(ReadRegInt(G(), L(), "ReprotNoPic", 0));
    SetLogNoVoice(ReadRegInt(G(), L(), "LogNoVoice", 1));
    SetLogNoPic(ReadRegInt(G(), L(), "LogNoPic", 1));
    SetAutoOpenErrorLine(ReadRegInt(G(), L(), "AutoOpenErrorLine", 1));
    SetFastVoicePlay(ReadRegInt(G(), L(), "FastVoicePlay", 0));
    char text[260];
    ReadRegString(G(), L(), "WatchList", "", text, sizeof text);
    SetWatchList(text);
    ReadRegString(G(), L(), "Editor", "none", text, sizeof text);
    std::string editor = text;
    // No editor of the known list exists here; the fast-read file's third
    // line can still name one.
    if (GetReleaseMode() != 1 && editor == "none") editor.clear();
    SetEditorTemplate(editor);
    Shell.topmost = ReadRegInt(G(), L(), "TOPMOST", 0);
    SetFullScreenRate(ReadRegInt(G(), L(), "FullScFreq", 0));
    SetFullScreenDepth(ReadRegInt(G(), L(), "FullScBits", 0));
    Shell.win_stat = ReadRegInt(G(), L(), "WinStat", 0);
    WriteRegStringFlush(G(), L(), "WinStat", "0");
    Shell.win_pos_x = ReadRegInt(G(), L(), "WinPosX", -9999);
    Shell.win_pos_y = ReadRegInt(G(), L(), "WinPosY", -9999);
}

void ChooseMenu() {
    const std::pair<const char*, const char*> menus[] = {
        {"KIVAMENU", "SORVEK_MAIN_KIVA"},  {"ROSMENU", "SORVEK_MAIN_ROS"},         {"DUVMENU", "SORVEK_MAIN_DUV"},
        {"QUARTOMENU", "SORVEK_MAIN_QUARTO"}, {"NOCONFIG", "SORVEK_MAIN_NOCONFIG"}, {"USEEXTRASETUP", "SORVEK_MAIN_EXTRAMENU"},
    };
    Shell.menu_name = "SORVEK_MAIN";
    for (const auto& [key, menu] : menus) {
        if (GetDefInt(key, 0) != 0) {
            Shell.menu_name = menu;
            break;
        }
    }
}

// Steps 15 to 19: the window class, the handlers and the main window.
bool CreateMainWindow() {
    const int cw = GetClientWidth(), ch = GetClientHeight();
    platform::WNDCLASS cls;
    cls.style = platform::CS_HREDRAW | platform::CS_VREDRAW | platform::CS_DBLCLKS;
    cls.lpfnWndProc = MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    cls.iconName = "SYSTEM_ICON";
    platform::RegisterClass(cls);
    LoadClassCursor();
    ChooseMenu();
    AddMessageHandler(ShellMessageHandler);
    ShellServices.register_handlers();

    platform::DWORD style = platform::WS_CAPTION | platform::WS_SYSMENU | platform::WS_MINIMIZEBOX | platform::WS_MAXIMIZEBOX;
    if (GetDefInt("FREEFIXCLIENTAREA", 0) != 0) style |= platform::WS_THICKFRAME;
    int screenW = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    int screenH = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    ReadShellRegistry();
    platform::RECT r{0, 0, cw, ch};
    platform::AdjustWindowRect(&r, style, true);
    int x = Shell.win_pos_x, y = Shell.win_pos_y;
    Shell.position_rejected = false;
    if (x < -4 * cw / 5 || x > screenW - cw / 5) {
        Shell.position_rejected = true;
        Shell.win_stat = 0;
        x = platform::CW_USEDEFAULT;
    }
    if (y < 0) y = 0;
    // A position whose top lies in the bottom third of a client height is
    // raised so that the window can still be reached.
    if (y >= screenH - ch / 3) y = screenH - ch / 3;
    int outerW = r.right - r.left, outerH = r.bottom - r.top;
    // Room for the status bar of the development mode.
    const int statusHeight = platform::GetSystemMetrics(platform::SM_CYCAPTION) + 5;
    if (Shell.dev_mode) outerH += statusHeight;
    if (!ShellServices.get_save_screenpos() || x == platform::CW_USEDEFAULT) {
        x = platform::CW_USEDEFAULT;
        y = platform::CW_USEDEFAULT;
    }
    // Drops are taken only once a script asks for them (drop_accept).
    platform::HWND window = platform::CreateWindowEx(0, "SORVEK_EXEC_CLASS", GetTitleBar(), style,
                                                     x, y, outerW, outerH, nullptr, true);
    if (!window) return false;
    SetMainWindow(window);
    // 20: the status bar of the development mode, where the watch shows.
    if (Shell.dev_mode) {
        platform::SetStatusStripHeight(window, statusHeight);
        // "ヘルプ -> バージョン情報で変数のウオッチが可能です　↑この部分にゴミが出るのはデバッグモードでの仕様です。製品では大丈夫です"
        platform::SetStatusStripText(
            window,
            "\x83w\x83\x8B\x83v -> \x83o\x81[\x83W\x83\x87\x83\x93\x8F\xEE\x95\xF1\x82\xC5\x95\xCF\x90\x94\x82\xCC\x83"
            "E\x83I\x83" "b\x83`\x82\xAA\x89\xC2\x94\x5C\x82\xC5\x82\xB7\x81@\x81\xAA\x82\xB1\x82\xCC\x95\x94\x95\xAA\x82\xC9\x83"
            "S\x83~\x82\xAA\x8Fo\x82\xE9\x82\xCC\x82\xCD\x83" "f\x83o\x83" "b\x83O\x83\x82\x81[\x83h\x82\xC5\x82\xCC\x8E"
            "d\x97l\x82\xC5\x82\xB7\x81" "B\x90\xBB\x95i\x82\xC5\x82\xCD\x91\xE5\x8F\xE4\x95v\x82\xC5\x82\xB7");
    }
    InstallMenu();
    return true;
}

// Steps 29 and 30, and the start script.
bool RunStartScript() {
    Shell.main_page = graphics::CreatePage24(GetClientWidth(), GetClientHeight(), 1);
    ShellServices.set_front_page(Shell.main_page);
    ShellServices.reapply_display_mode();

    save::ResetGameState();
    OpenScriptObject("start");
    const uint8_t* init = LookupFunctionAddress(CalcCrc32("$init@GLOBAL"), nullptr);
    if (!init) {
        ShowErrorBox("%s", Sjis("[start.kvq]に $init@GLOBAL 関数がありません").c_str());
        return false;
    }
    CurrentFrame()->ip = init;
    ShellServices.set_hook_lock(1);
    RunInterpreter();
    ShellServices.make_sprites_permanent();
    graphics::KeepAllPages();
    ShellServices.pin_all_hooks();
    ShellServices.set_hook_lock(0);
    return true;
}

// The entry object of a run; false when it has no entry function.
bool StartEntryObject() {
    std::string next = GetNextObjectName();
    std::string name = next.empty() ? "start" : next;
    TScriptObject* object = OpenScriptObject(name.c_str());
    ClearNextObjectName();
    const uint8_t* entry = object ? EntryAddress(*object) : nullptr;
    if (!entry) {
        // Never run code from an invalid offset: after the report the run ends.
        // In development mode it is a script error (position, log, skip ended).
        std::string shown = next.empty() ? "start.kvs" : name;
        if (GetReleaseMode() != 1) ReportScriptError(Sjis("[%s]実行関数が設定されていません。").c_str(), shown.c_str());
        else ShowErrorBox(Sjis("[%s]実行関数が設定されていません。").c_str(), shown.c_str());
        return false;
    }
    CurrentFrame()->ip = entry;
    return true;
}

void RunLoop() {
    int wanted = Shell.win_stat;
    bool pending = false;
    if (GetClientHeight() > platform::GetSystemMetrics(platform::SM_CYSCREEN)) wanted = 1;
    if (GetDefInt("IGNORESCREENMODE", 0) == 0 && ShellServices.get_save_screenpos()) {
        ShellServices.set_full_screen(wanted);
        pending = true;
    }
    for (;;) {
        save::ResetGameState();
        if (pending) {
            ShellServices.set_full_screen(wanted);
            pending = false;
        }
        bool loaded = false;
        if (!StartEntryObject()) return;
        for (;;) {
            if (loaded) ShellServices.restore_saved_sound();
            PushInt(loaded ? ShellServices.get_saved_console_open() : 0);
            PushString("");
            PushInt(loaded ? 1 : 0);
            ShellServices.fire_hook(kStartEventKey, 3);
            int r = RunInterpreter();
            ShellServices.release_dirty_grid_of_front_page();
            ShellServices.set_front_page(Shell.main_page);
            ShellServices.reapply_display_mode();
            ShellServices.close_movie();
            if (r == kVmLoad) {
                save::ResetGameState();
                loaded = ShellServices.load_save_file() != 0;
                // A save that cannot be loaded gives a fresh start, told as
                // one (loaded 0), not a start event on a thread with nothing
                // to run.
                if (loaded) continue;
                break;
            }
            if (r == kVmStop) break;
            return;
        }
    }
}

// The parts of the program that are built replace the shell's defaults.
void InstallBuiltServices() {
    ShellServices.set_front_page = [](void* page) { graphics::SetFrontPage(static_cast<graphics::TPage*>(page)); };
    ShellServices.is_forced_skip = IsForcedSkip;
    ShellServices.release_dirty_grid_of_front_page = [] {
        graphics::TDirtyGrid* grid = graphics::FindDirtyGrid(graphics::GetFrontPage());
        if (grid && !grid->keep) graphics::RemoveDirtyGridUser(grid->page);
    };
    RunHooks.allow_frame = graphics::AllowFrame;
    RunHooks.compose_frame = graphics::ComposeFrame;
    // While the screen is locked no frame is composed: waits for one end at
    // once, and system requests wait for the unlock.
    RunHooks.update_freeze = graphics::GetUpdateFreeze;
    graphics::RegisterScreenCommands();
    graphics::RegisterPageCommands();
    graphics::RegisterFrontBufferCommands();
    graphics::RegisterSpriteCommands();
    ShellServices.make_sprites_permanent = graphics::MakeSpritesPermanent;
    graphics::RegisterFontCommands();
    graphics::RegisterGlyphCacheCommands();
    graphics::RegisterMessageWindowCommands();
    RunHooks.text_opcode = graphics::TextOpcodeHook;
    graphics::InstallMessageOpcode();
    graphics::InstallBacklog();
    save::AddResetHook(save::kResetTextLayer, graphics::ResetTextLayer);
    // A save notes whether the message window was open, for the start event after its load.
    save::SlotHooks().is_console_open = graphics::IsConsoleOpen;
    ShellServices.build_glyph_caches = [] {
        graphics::BuildGlyphCache();
        graphics::BuildSecondGlyphCache();
    };
    graphics::SetReapplyDisplayModeHook([] { ShellServices.reapply_display_mode(); });
    mahjong::RegisterMahjongWallCommands();
    mahjong::RegisterMahjongHandCommands();
    mahjong::RegisterMahjongComCommands();
    mahjong::RegisterMahjongDealCommands();
    RegisterMessageBoxCommands();
    ShellServices.set_hook_lock = SetHookLock;
    ShellServices.pin_all_hooks = PinAllHooks;
    ShellServices.fire_hook = [](uint32_t key, int argc) { FireHook(key, argc, 0); };
    RegisterHookAndThreadCommands();
    save::AddResetHook(save::kResetMenu, [] { ShellServices.refresh_menu(); });
    InstallDebuggerLink();
    InstallDevelopmentTools();
    InstallSystemRequestServices();
    InstallShellDialogs();
    SetChooseTextSavePathHook([](const std::string& name) { return graphics::ChooseTextSavePath(name); });
    graphics::SetCaptureResetInputHook(ResetInput);
    save::SetSaveDialogResetInputHook(ResetInput);
    save::InstallSaveFileDialogs();
    save::RegisterLoadSaveDialogCommand();
    ShellServices.connect_debugger = [](const char* commandLine) { ConnectDebugger(commandLine ? commandLine : ""); };
    InstallInputLayer();
    InstallDisplayManager();
    InstallSettingsDialogs();
    // The root stays an on-disk path; only the game paths below it are
    // mapped from CP932.
    ShellServices.set_save_root = [](const char* folder) { SetSaveRoot(folder ? folder : ""); };
    ShellServices.load_user_settings = LoadUserSettings;
    RegisterSettingsCommands();
    RegisterDesktopCommands();
    ShellServices.save_at_exit = save::SaveAtExit;
    save::RegisterSaveSlotCommands();
    ShellServices.load_save_file = [] { return save::LoadSaveFile() ? 1 : 0; };
    ShellServices.restore_saved_sound = save::RestoreSavedSound;
    ShellServices.get_saved_console_open = save::GetSavedConsoleOpen;
    ShellServices.get_save_screenpos = GetSaveScreenpos;
    ShellServices.init_sound = [] { audio::InitSound(); };
    audio::RegisterAudioChannelCommands();
    audio::RegisterNumberedChannelCommands();
    // The message window's voice control plays on the voice channel, and
    // voice_text goes through the window so the backlog notes the voice.
    graphics::TMessageHooks messageHooks = graphics::MessageHooks();
    messageHooks.start_voice = [](const char* name, int loops, int forced, int male, int mute) {
        if (audio::InitSound() == 0) audio::StartVoice(name, loops, forced, male, mute);
    };
    graphics::SetMessageHooks(messageHooks);
    audio::SetVoiceTextHook(graphics::RunVoiceTextControl);
    save::SetAudioStateHooks(
        [](uint8_t* block) { audio::SaveAudioState(std::span<uint8_t, audio::kSavedAudioSize>(block, audio::kSavedAudioSize)); },
        [](const uint8_t* block) {
            audio::RestoreAudioState(std::span<const uint8_t, audio::kSavedAudioSize>(block, audio::kSavedAudioSize));
        });
    save::AddResetHook(save::kResetAudio, audio::ResetAudio);
    SetKeepAudioHook(audio::KeepAudioOnNextReset);
    audio::RegisterMovieCommands();
    ShellServices.close_movie = audio::CloseMovie;
    save::SystemRequestHooks().hide_movie = audio::HideMovie;
    save::SystemRequestHooks().show_movie = audio::ShowMovie;
    InstallMenuServices();
}

}  // namespace

// The command line as one text, the way the debugger link reads it.
std::string JoinArguments(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 1; i < args.size(); ++i) line += (i > 1 ? " " : "") + args[i];
    return line;
}

std::string FindGameFolder(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0 || a.rfind("/DEBUG:", 0) == 0 || a.rfind("/debug:", 0) == 0) continue;
        return a;
    }
    return "";
}

int WinMain(const std::vector<std::string>& args) {
    // 1: the random sequence from the time.
    SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
    RegisterGeneralLibrary();
    InstallBuiltServices();
    RunHooks.pump_messages = [] { PumpMessages(); };
    // Headless, the idle sleep also moves the fake clock, so what runs on
    // it (timers, the stream worker, the test output's mix) keeps up with
    // the run.
    if (platform::IsHeadless()) {
        RunHooks.sleep_ms = [](uint32_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            platform::Sleep(ms);
        };
    }
    // A long folder scan (the object loader's retry rescans) keeps the
    // window answering.
    SetArchiveScanHook([] { PumpMessages(); });
    EngineCommandHooks.system_end = [] {
        SaveShellState();
        ShutDownShell();
        platform::PostQuitMessage(0);
        platform::ExitProcess(0);
    };
    Shell = TShellState();
    Shell.dev_mode = false;
    // A termination signal takes the same steps as the forced-exit message.
    platform::InstallTerminationSignals(kForcedExitMessage);

    // 2 and 3: the first mounts decide the release mode; the definition file.
    Shell.definition_file = resources::kStringResource1[0] == ' ' ? "sorvek.env" : resources::kStringResource1;
    SetArchiveBaseDirOnDisk(CurrentFolder());
    MountReleaseArchives();
    if (!IsNamedFilePresent(Shell.definition_file.c_str())) {
        bool moved = !Shell.program_folder.empty() && chdir(Shell.program_folder.c_str()) == 0;
        if (moved) {
            SetArchiveBaseDirOnDisk(CurrentFolder());
            MountReleaseArchives();
        }
        if (!moved || !IsNamedFilePresent(Shell.definition_file.c_str())) {
            ShowErrorBox("%s", Sjis("起動に必要なファイルが不足しています。\nインストールの異常終了、起動するフォルダ異常、等を確認してください。\nショートカットからの起動は作業フォルダの設定をご確認ください。").c_str());
            return -1;
        }
    }
    ReadDefFile(Shell.definition_file.c_str());
    Shell.dev_mode = GetReleaseMode() != 1;

    // 4 to 7.
    ChooseSaveRoot();
    // The archives of the slow medium are copied into the cache folder right
    // before they are mounted (steps 12 and 13), and mounted from there.
    SetArchiveCacheFolder(Shell.cache_folder);
    if (!Shell.cache_folder.empty()) SetArchiveBaseDirOnDisk(Shell.cache_folder);
    else SetArchiveBaseDirOnDisk(CurrentFolder());
    ShellServices.set_save_root(Shell.save_root.c_str());

    // 8: no other program's windows are reachable from here to be notified.
    // 9: one copy per title.
    switch (AcquireInstanceLock(GetTitleBar())) {
    case TInstanceLock::kAcquired:
        break;
    case TInstanceLock::kAlreadyRunning:
        platform::MessageBox(nullptr, Sjis("既に起動中です"), GetTitleBar(), platform::MB_OK | platform::MB_ICONHAND);
        return 0;
    case TInstanceLock::kFailed:
        ShowErrorBox("%s", "The single-instance lock could not be taken.");
        return -1;
    }

    // 10: the crash marker of the last run.
    if (Shell.dev_mode && ReadRegInt(G(), L(), "AbnormalTerminateFlg", 0) != 0) {
        int answer = platform::MessageBox(
            nullptr,
            Sjis("前回のプログラム実行時に異常終了が確認されました。\n繰り返し異常終了が確認される場合はＨＤＤキャッシュの破損が考えられます。\n\nＨＤＤキャッシュを破棄しますか？（推奨）\n"),
            Sjis("異常終了の検出"), platform::MB_YESNO | platform::MB_ICONEXCLAMATION);
        if (answer == platform::IDYES) Shell.discard_cache = true;
    }
    SetArchiveCacheDiscard(Shell.discard_cache);
    WriteRegStringFlush(G(), L(), "AbnormalTerminateFlg", "1");

    // 11: the machine-wide MCI values, kept for the next start.
    SwapMciExtensions();
    for (const char* name : {"mpg", "mpeg"}) {
        char value[512];
        ReadRegValueAt(RegRoot::LocalMachine, kMciExtensionsPath, name, "", value, sizeof value);
        WriteRegString(G(), L(), name, value);
        WriteRegValueAt(RegRoot::LocalMachine, kMciExtensionsPath, name, "MPEGVideo", false);
    }

    // 12 and 13: the remaining mounts.
    if (Shell.dev_mode) ShowStartupDialog(nullptr, "NAMECACHE");
    MountGroup("scenario", 0, false);
    MountGroup("data", 0, true);
    MountGroup("slowdata", 0, true);
    MountGroup("stream", 1, true);
    MountGroup("voice", 1, true);
    CloseStartupDialog();

    // 14 to 26: window, handlers, hooks, timer.
    if (!CreateMainWindow()) {
        ShowErrorBox("%s", "The main window could not be created.");
        return -1;
    }
    if (GetDefInt("JOYUSE", 0) != 0 && ReadRegInt(G(), L(), "JoyUse", 0) != 0) SetJoyUse(GetDefInt("JOYUSE", 0));
    // The movie engine, stepped on when the last run died inside a movie start.
    GetMoviePlayMethod();
    ShellServices.build_glyph_caches();
    ShellServices.init_sound();
    ShellServices.connect_debugger(JoinArguments(args).c_str());
    platform::ShowWindow(GetMainWindow(), platform::SW_SHOW);
    ShellServices.refresh_menu();
    SetLeaveFullScreenHook(LeaveFullScreenCallback);
    SetExitHook(ExitOnFatalError);
    DisableIme();
    SetUpDisplay(Shell.dev_mode);
    platform::UpdateWindow(GetMainWindow());
    platform::SetTimer(GetMainWindow(), kShellTimerId, 100);
    if (GetDefInt("ERASEONSPACE", 0) != 0) SetSpaceKeyRole(1);

    // 27: the editor from the fast-read file's third line.
    if (Shell.dev_mode && GetEditorTemplate().empty()) {
        auto lines = ReadFastReadLines(3);
        if (lines.size() >= 3) SetEditorTemplate(lines[2]);
    }

    // 28: user settings and the image cache budget.
    ShellServices.load_user_settings();
    graphics::SetImageCacheBudget(graphics::ImageCacheBudgetFor(GetAvailPhysMemory()));

    // 29 to 31, the run loop and the exit steps.
    if (RunStartScript()) RunLoop();
    RunExitSteps();
    PumpMessages();
    return 0;
}

}  // namespace shell
