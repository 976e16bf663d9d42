// Screen capture: the visible part of the front page saved as a 24-bit BMP
// file chosen in the save dialog, and the same dialog for the text files
// that scripts write.
#pragma once

#include <cstdint>
#include <string>

namespace graphics {

// 0 after a capture was written, -1 otherwise (no 24-bit front page, the
// dialog cancelled, a refused name, a failed write).
int CaptureScreen();
// 0 written; 1 when there is no 24-bit front page, nothing is visible, or
// the file cannot be written (the old file then stays whole). `path` is an
// on-disk path.
int WriteCaptureBmp(const std::string& path);
// The path (on disk) of a text file to write, chosen in the save dialog
// starting from the desktop with the given name; "" when cancelled or
// refused.
std::string ChooseTextSavePath(const std::string& defaultName);

// The proposed capture name for a base name at a local time (seconds since
// 1970): "base(YY年MM月DD日 HH時MM分SS秒).bmp", with "/" and "\" made "_".
std::string CaptureFileName(const std::string& base, int64_t localTime);

// The input state's reset after a dialog (installed by the input layer).
void SetCaptureResetInputHook(void (*hook)());
// Tests: writes past this many bytes of a capture fail (-1: no limit).
void SetCaptureWriteLimitForTests(int64_t bytes);

}  // namespace graphics
