// Making sprites from scripts: of a page, or of a picture file (with its
// "_" alpha picture) whose page the sprite owns.
#include <string>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/vm/builtin.h"
#include "graphics/images/pic_commands.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/picture_names.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_texts.h"
#include "graphics/screen/present.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// The argument count as the creation commands read it: 1, 5 or 6, after the
// message for any other count.
int CreationArgs(int32_t argc, const char* message) {
    if (argc == 1 || argc == 5 || argc == 6) return argc;
    ReportScriptError("%s", message);
    return argc < 5 ? 1 : 6;
}

// The destination: the front page, or argument 6 when given. False after the
// message when argument 6 is no page.
bool CreationDest(const TCommandArgs& a, int n, TPage** dest) {
    if (n < 6) {
        *dest = GetFrontPage();
        return true;
    }
    *dest = a.Page(6);
    if (*dest) return true;
    ReportScriptError("sprite_create : " PAGE_TEXT_NO_DEST);
    return false;
}

int SpriteCreateWith(int32_t argc, bool modify) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("sprite_create : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    const int n = CreationArgs(argc, "sprite_create : " SPRITE_TEXT_CREATE_ARGS);
    TRect r{0, 0, page->width, page->height};
    if (n != 1) r = TRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    TPage* dest;
    if (!CreationDest(a, n, &dest)) return Result(0);
    if (r.w <= 0 || r.h <= 0) {
        ReportScriptError("sprite_create : " SPRITE_TEXT_ZERO_SIZE);
        if (r.w < 1) r.w = 1;
        if (r.h < 1) r.h = 1;
    }
    TSprite* s = CreateSprite(page, r.x, r.y, r.w, r.h, dest);
    if (modify) s->transform.on = 1;
    return Result(static_cast<int32_t>(s->id));
}

int SpriteCreate(int32_t argc, int) { return SpriteCreateWith(argc, false); }
int SpriteCreateModify(int32_t argc, int) { return SpriteCreateWith(argc, true); }

// The picture's page: loaded, or after the report (and any Retry) a 1 x 1
// black page, 8-bit for an alpha name, so the script goes on with a sprite.
TPage* LoadSpritePicture(const std::string& name) {
    std::string file;
    while (ResolveOrReport(name, file, "sprite_create_file")) {
        if (TPage* page = LoadImage(file.c_str())) return page;
        // It resolves but gives no page: missing all the same.
        if (engine::GetReleaseMode() == 1) break;
        ReportScriptError("sprite_create_file : " PAGE_TEXT_NO_FILE, file.c_str());
        if (!RetryAfterReport()) break;
    }
    return IsAlphaName(name) ? CreatePage8(1, 1, 0) : CreatePage24(1, 1, 0);
}

void FreeLoaded(TPage* picture, TPage* alpha) {
    FreePage(alpha, 1);
    FreePage(picture, 1);
}

int SpriteCreateFileWith(int32_t argc, bool modify) {
    TCommandArgs a{argc};
    const std::string name = a.Text(1);
    TPage* page = LoadSpritePicture(name);
    const int n = CreationArgs(argc, "sprite_create_file : " SPRITE_TEXT_CREATE_FILE_ARGS);
    TRect r{0, 0, page->width, page->height};
    if (n != 1) r = TRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    TPage* dest;
    if (!CreationDest(a, n, &dest)) {
        FreeLoaded(page, nullptr);
        return Result(0);
    }
    const std::string alpha_name = PictureNamePart(name) + "_";
    std::string alpha_file;
    if (ResolveImageFile(alpha_name.c_str(), alpha_file) == 0) {
        TPage* alpha = LoadImage(alpha_file.c_str());
        if (alpha && !alpha->is8bit) {
            ReportScriptError("sprite_create_file : " PAGE_TEXT_FILE_NOT_8, alpha_name.c_str());
            FreeLoaded(page, alpha);
            return Result(0);
        }
        if (alpha && (alpha->width != page->width || alpha->height != page->height)) {
            ReportScriptError("sprite_create_file : " PAGE_TEXT_SIZE_DIFFERS);
            FreeLoaded(page, alpha);
            return Result(0);
        }
        if (alpha) {
            page->alphaPage = alpha;
            page->ownsAlpha = 1;
        }
    }
    TSprite* s = CreateSprite(page, r.x, r.y, r.w, r.h, dest);
    s->auto_release = 1;
    if (modify) {
        s->transform.on = 1;
        if (!page->alphaPage) {
            page->alphaPage = CreatePage8(page->width, page->height, 0);
            page->ownsAlpha = 1;
        }
    }
    return Result(static_cast<int32_t>(s->id));
}

int SpriteCreateFile(int32_t argc, int) { return SpriteCreateFileWith(argc, false); }
int SpriteCreateFileModify(int32_t argc, int) { return SpriteCreateFileWith(argc, true); }

}  // namespace

void RegisterSpriteCreateCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0xef4581dc, "sprite_create", O, SpriteCreate);
    RegisterBuiltin(0xf6a05538, "sprite_create_modify", O, SpriteCreateModify);
    RegisterBuiltin(0xc2c3c4f4, "sprite_create_file", O, SpriteCreateFile);
    RegisterBuiltin(0xcd71fe7a, "sprite_create_file_modify", O, SpriteCreateFileModify);
}

}  // namespace graphics
