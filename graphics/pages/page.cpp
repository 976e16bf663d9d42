#include "graphics/pages/page.h"

#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/system/alloc.h"
#include "graphics/pages/handles.h"
#include "graphics/screen/present.h"

namespace graphics {

TPage* PageList = nullptr;

namespace {

HandleTable<TPage> page_table;
std::unordered_set<const TPage*> live_pages;
std::vector<PageFreeHook> free_hooks;
int page_count = 0;

// Rows may be read a vector at a time past their last pixel; the slack keeps
// such reads inside the allocation.
constexpr size_t kPixelAlign = 64;
constexpr size_t kPixelSlack = 64;

// Pixel memory for stride x height bytes: the block and its aligned start,
// the slack past the last row zeroed.
TPixelBlock AllocBlock(size_t bytes) {
    TPixelBlock b;
    b.block = engine::AllocMem(bytes + kPixelSlack + kPixelAlign);
    const uintptr_t start = reinterpret_cast<uintptr_t>(b.block);
    b.bits = static_cast<uint8_t*>(b.block) + ((kPixelAlign - start % kPixelAlign) % kPixelAlign);
    // The slack past the last row is never pixels; keep it defined.
    std::memset(b.bits + bytes, 0, kPixelSlack);
    return b;
}

void SetGreyPalette(TPage* page) {
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(i);
        page->palette[i] = RgbQuad{v, v, v, 0};
    }
}

}  // namespace

TPage* CreatePage(int width, int height, int is8bit, int keep) {
    int64_t h = height < 0 ? -int64_t{height} : int64_t{height};
    if (width < 1 || width > kMaxPageSide || h < 1 || h > kMaxPageSide) return nullptr;
    int64_t stride = is8bit ? (int64_t{width} + 3) & ~int64_t{3} : (3 * int64_t{width} + 3) & ~int64_t{3};
    int64_t bytes = stride * h;
    if (bytes > kMaxPageBytes) return nullptr;

    // Both allocations end the process on failure, so no half-made page
    // is ever seen.
    TPage* page = new (engine::AllocMem(sizeof(TPage))) TPage();
    const TPixelBlock pixels = AllocBlock(static_cast<size_t>(bytes));
    page->block = pixels.block;
    page->bits = pixels.bits;

    page->width = width;
    page->height = static_cast<int>(h);
    page->stride = static_cast<int>(stride);
    page->keep = keep;
    page->is8bit = is8bit ? 1 : 0;
    BitmapInfoHeader& hd = page->info.header;
    hd.width = width;
    hd.height = -static_cast<int32_t>(h);
    hd.bitCount = is8bit ? 8 : 24;
    hd.clrUsed = is8bit ? 256 : 0;
    if (is8bit) page->palette = page->info.colors;

    page->id = page_table.Add(page);
    live_pages.insert(page);
    page->next = PageList;
    if (PageList) PageList->prev = page;
    PageList = page;
    ++page_count;
    return page;
}

TPage* CreatePage24(int width, int height, int keep) {
    TPage* page = CreatePage(width, height, 0, keep);
    if (page) std::memset(page->bits, 0, static_cast<size_t>(page->stride) * page->height);
    return page;
}

TPage* CreatePage24Raw(int width, int height, int keep) { return CreatePage(width, height, 0, keep); }

TPage* CreatePage8(int width, int height, int keep) {
    TPage* page = CreatePage8Raw(width, height, keep);
    if (page) std::memset(page->bits, 0, static_cast<size_t>(page->stride) * page->height);
    return page;
}

TPage* CreatePage8Raw(int width, int height, int keep) {
    TPage* page = CreatePage(width, height, 1, keep);
    if (page) SetGreyPalette(page);
    return page;
}

TPixelBlock AllocPixelBlock(const TPage* page) {
    const size_t bytes = static_cast<size_t>(page->stride) * static_cast<size_t>(page->height);
    TPixelBlock b = AllocBlock(bytes);
    std::memset(b.bits, 0, bytes);
    return b;
}

void FreePixelBlock(void* block) { engine::FreeMem(block); }

void SwapPagePixels(TPage* page, TPixelBlock* pixels) {
    std::swap(page->block, pixels->block);
    std::swap(page->bits, pixels->bits);
}

int FreePage(TPage* page, int force) {
    if (!page) return 0;
    if (page->keep && !force) return 1;
    for (PageFreeHook hook : free_hooks) hook(page);
    // No page keeps a link to freed memory as its alpha page.
    for (TPage* p = PageList; p; p = p->next) {
        if (p->alphaPage == page) {
            p->alphaPage = nullptr;
            p->ownsAlpha = 0;
        }
    }
    if (page->prev) page->prev->next = page->next;
    else PageList = page->next;
    if (page->next) page->next->prev = page->prev;
    --page_count;
    live_pages.erase(page);
    page_table.Remove(page->id);
    engine::FreeMem(page->block);
    page->~TPage();
    engine::FreeMem(page);
    return 0;
}

void FreeUnkeptPages() {
    // The page on screen stays even when a script made it unkept: the window
    // must always have its page.
    const TPage* front = GetFrontPage();
    for (TPage* p = PageList; p;) {
        TPage* next = p->next;
        if (!p->keep && p != front) {
            // Freeing p may clear links in other pages but never unlinks them.
            FreePage(p, 0);
        }
        p = next;
    }
}

void KeepAllPages() {
    for (TPage* p = PageList; p; p = p->next) p->keep = 1;
}

void FreeAllPages() {
    SetFrontPage(nullptr);
    while (PageList) FreePage(PageList, 1);
}

int CountPages() { return page_count; }

int IsNotPage(uint32_t id) { return page_table.Find(id) ? 0 : 1; }

TPage* PageFromHandle(uint32_t id) { return page_table.Find(id); }

bool IsLivePage(const TPage* page) { return page && live_pages.count(page) != 0; }

void AddPageFreeHook(PageFreeHook hook) {
    for (PageFreeHook h : free_hooks)
        if (h == hook) return;
    free_hooks.push_back(hook);
}

}  // namespace graphics
