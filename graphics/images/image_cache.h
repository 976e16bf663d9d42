// The decoded-image cache: kept copies of decoded pictures under their names
// (without folder and extension, compared without regard to case), charged
// to a byte budget and evicted oldest first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/pages/page.h"

namespace graphics {

struct TImageCacheEntry {
    std::string name;       // file name without folder and extension
    std::string extension;  // with its dot (".png")
    int64_t cost = 0;       // bytes charged to the budget
    TPage* page = nullptr;  // kept, owned by the cache
    int pins = 0;           // shared users; a pinned entry is never evicted
};

// The budget the shell gives at start-up: half the available physical memory,
// at least 16 MiB and at most 256 MiB.
int64_t ImageCacheBudgetFor(uint64_t availablePhysicalMemory);
// Sets the budget in bytes; 0 switches caching off.
void SetImageCacheBudget(int64_t bytes);
int64_t GetImageCacheBudget();
int64_t GetImageCacheUsed();

// Bytes a page costs: its pixels plus the page record, header and entry
// (628 more for 24-bit pages, 1652 for 8-bit pages with their palette).
int64_t ImageCacheCost(const TPage* page);

// Takes a kept page and files it under the file name (the page is freed when
// caching is off).
void AddToImageCache(TPage* page, const char* file);
// Files a kept copy of the page.
void CacheImageCopy(const TPage* page, const char* file);
// Inserts a prepared entry at the newest end, then trims.
void InsertImageCacheEntry(TImageCacheEntry entry);
// Evicts the oldest unpinned entries while over budget.
void TrimImageCache();

// The entry filed under a name part, or null. Found entries are not moved.
TImageCacheEntry* FindImageCacheEntry(std::string_view name);
// Moves an entry to the newest end.
void TouchImageCacheEntry(TImageCacheEntry* entry);
// The entry that holds this page, or null.
TImageCacheEntry* FindImageCacheEntryByPage(const TPage* page);

// Statistics for the information box.
void CountImageCacheRequest(bool hit);
int GetImageCacheHitRate();
int CountImageCacheEntries();

// Drops every entry and the statistics (tests and the exit steps).
void ClearImageCache();

}  // namespace graphics
