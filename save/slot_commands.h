// The save-slot command family: save_point and the commands on slots,
// titles, dates, thumbnails and the save switches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace graphics {
struct TPage;
struct TRect;
}  // namespace graphics

namespace save {

void RegisterSaveSlotCommands();

// Shrinks the source rectangle (inside its 24-bit page) into w x h pixels of
// 24-bit rows (w * 3 bytes each, top-down): integer cells, four samples per
// cell, each channel the samples' sum >> 2. Nothing for w or h of 0 or less.
void SampleThumbnail(const graphics::TPage& source, const graphics::TRect& rect, int w, int h, uint8_t* out);

// A new 24-bit page of a slot file's thumbnail, checked as the loader checks
// it (the pixels must be in the file); null for a missing or foreign file,
// no thumbnail, or a size that cannot be a page. The caller frees it.
graphics::TPage* ReadSlotThumbnail(int32_t slot);

}  // namespace save
