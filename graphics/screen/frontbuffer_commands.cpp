/*
 * Lets scripts read and replace the front page, moving the dirty grid's user count from the old
 * page to the new one. Both commands answer with a page handle, for set_frontbuffer that of the
 * page shown before.
 */
#include "graphics/screen/frontbuffer_commands.h"

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"

namespace graphics {

namespace {

void Nothing() {}
void (*ReapplyDisplayMode)() = Nothing;

int CmdGetFrontBuffer(int32_t, int) { return Result(HandleResult(GetFrontPage())); }

int CmdSetFrontBuffer(int32_t argc, int) {
    TCommandArgs args{argc};
    TPage* page = args.Page(1);
    TPage* previous = GetFrontPage();
    if (!page) {
        // "set_frontbuffer : ページが存在しません"
        engine::ReportScriptError("set_frontbuffer : \x83\x79\x81\x5B\x83\x57\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1");
        return Result(HandleResult(previous));
    }
    // Kept grids are not counted here or below. Setting the same page again lowers and raises the
    // count, and nothing is freed between.
    if (TDirtyGrid* grid = FindDirtyGrid(previous); grid && !grid->keep) RemoveDirtyGridUser(previous);
    SetFrontPage(page);
    ReapplyDisplayMode();
    if (TDirtyGrid* grid = FindDirtyGrid(page)) {
        if (!grid->keep) ++grid->users;
    } else {
        CreateFrontPageGrid(1);
    }
    // SetFrontPage invalidates nothing for a page of equal size, so this mark brings the new
    // picture out.
    MarkDirtyRect(page, TRect{0, 0, page->width, page->height});
    return Result(HandleResult(previous));
}

}  // namespace

void SetReapplyDisplayModeHook(void (*hook)()) { ReapplyDisplayMode = hook ? hook : Nothing; }

void RegisterFrontBufferCommands() {
    engine::RegisterBuiltin(0x3e11f2c5, "get_frontbuffer", engine::TBuiltinKind::kOrdinary, CmdGetFrontBuffer);
    engine::RegisterBuiltin(0x2399d761, "set_frontbuffer", engine::TBuiltinKind::kOrdinary, CmdSetFrontBuffer);
}

}  // namespace graphics
