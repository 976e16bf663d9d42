/*
 * Keeps pages in a list ordered newest first and charges each one's cost to a shared byte total.
 * Insertion puts an entry at the front, then trims from the back until the total fits the budget
 * or only pinned entries are left. Lookups leave the order alone, so recency counts only when the
 * entry is touched. The budget starts at 0, which frees offered pages instead of keeping them, so
 * it must be set before anything can be cached.
 */
#include "graphics/images/image_cache.h"

#include <algorithm>
#include <list>

#include "graphics/images/picture_names.h"
#include "graphics/images/picture_pages.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

constexpr int64_t kMinBudget = int64_t{16} << 20;
constexpr int64_t kMaxBudget = int64_t{256} << 20;
// The page record, its bitmap header (with the palette for 8-bit pages) and
// the entry, as the budget has always counted them.
constexpr int64_t kOverhead24 = 628;
// The 1024 bytes above the 24-bit figure match 256 palette entries of 4 bytes.
constexpr int64_t kOverhead8 = 1652;

struct ImageCache {
    std::list<TImageCacheEntry> entries;  // newest first
    int64_t budget = 0;
    int64_t used = 0;
    int64_t hits = 0;
    int64_t requests = 0;
};
ImageCache cache;

// A cached page freed by someone else (the exit step frees every page) takes
// its entry with it, so no entry points at freed memory.
void ForgetFreedPage(TPage* page) {
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (it->page == page) {
            cache.used -= it->cost;
            cache.entries.erase(it);
            return;
        }
    }
}

// The entry leaves the list before its page is freed, so the free hook finds nothing and the cost
// is subtracted once.
void RemoveEntry(std::list<TImageCacheEntry>::iterator it) {
    TPage* page = it->page;
    cache.used -= it->cost;
    cache.entries.erase(it);
    FreePage(page, 1);
}

}  // namespace

// Clamping before the cast keeps the result in range: 100 MiB available gives 50 MiB, 1 GiB gives
// the 256 MiB cap.
int64_t ImageCacheBudgetFor(uint64_t availablePhysicalMemory) {
    uint64_t half = availablePhysicalMemory / 2;
    if (half < static_cast<uint64_t>(kMinBudget)) return kMinBudget;
    if (half > static_cast<uint64_t>(kMaxBudget)) return kMaxBudget;
    return static_cast<int64_t>(half);
}

void SetImageCacheBudget(int64_t bytes) {
    cache.budget = std::max<int64_t>(bytes, 0);
    TrimImageCache();
}

int64_t GetImageCacheBudget() { return cache.budget; }
int64_t GetImageCacheUsed() { return cache.used; }

int64_t ImageCacheCost(const TPage* page) {
    int64_t pixels = static_cast<int64_t>(page->stride) * page->height;
    return pixels + (page->is8bit ? kOverhead8 : kOverhead24);
}

// The caller gives up the page in every case: it is freed at once when caching is off, and the
// trim may free it when evicting older entries is not enough.
void AddToImageCache(TPage* page, const char* file) {
    if (!page) return;
    if (cache.budget == 0) {
        FreePage(page, 1);
        return;
    }
    TImageCacheEntry entry;
    entry.name = PictureNamePart(file);
    entry.extension = PictureExtension(file);
    entry.cost = ImageCacheCost(page);
    entry.page = page;
    InsertImageCacheEntry(std::move(entry));
}

void CacheImageCopy(const TPage* page, const char* file) {
    if (!page || cache.budget == 0) return;
    AddToImageCache(CopyPage(page, 1), file);
}

void InsertImageCacheEntry(TImageCacheEntry entry) {
    if (!entry.page) return;
    if (cache.budget == 0) {
        FreePage(entry.page, 1);
        return;
    }
    AddPageFreeHook(ForgetFreedPage);
    entry.page->keep = 1;
    cache.used += entry.cost;
    cache.entries.push_front(std::move(entry));
    TrimImageCache();
}

// With budget 100 and costs 60, 50 (pinned) and 40 from newest to oldest, 40 goes first (150 to
// 110), the pinned entry is passed over, then 60 goes, leaving 50. Pinned entries alone can hold
// the total above the budget.
void TrimImageCache() {
    auto it = cache.entries.end();
    while (cache.used > cache.budget && it != cache.entries.begin()) {
        --it;
        if (it->pins > 0) continue;
        auto victim = it;
        ++it;  // the position behind the victim stays valid across the erase
        RemoveEntry(victim);
    }
}

// Insertion does not reject a repeated name; the entry nearest the front wins.
TImageCacheEntry* FindImageCacheEntry(std::string_view name) {
    for (auto& entry : cache.entries) {
        if (platform::EqualNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

void TouchImageCacheEntry(TImageCacheEntry* entry) {
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
        if (&*it == entry) {
            // Splicing relinks the node without copying it, so pointers to entries stay valid.
            cache.entries.splice(cache.entries.begin(), cache.entries, it);
            return;
        }
    }
}

TImageCacheEntry* FindImageCacheEntryByPage(const TPage* page) {
    for (auto& entry : cache.entries) {
        if (entry.page == page) return &entry;
    }
    return nullptr;
}

void CountImageCacheRequest(bool hit) {
    ++cache.requests;
    if (hit) ++cache.hits;
}

int GetImageCacheHitRate() {
    return cache.requests == 0 ? 0 : static_cast<int>(cache.hits * 100 / cache.requests);
}

int CountImageCacheEntries() { return static_cast<int>(cache.entries.size()); }

void ClearImageCache() {
    while (!cache.entries.empty()) RemoveEntry(cache.entries.begin());
    cache.used = 0;
    cache.hits = cache.requests = 0;
}

}  // namespace graphics
