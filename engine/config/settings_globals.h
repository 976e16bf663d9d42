// Settings that the shell loads from the registry and changes, and that other
// subsystems read: plain getters and setters.
#pragma once

#include <string>

namespace engine {

int GetFullScreenRate();
void SetFullScreenRate(int hz);
int GetFullScreenDepth();
void SetFullScreenDepth(int bits);
// Difficulty NANIDO, clamped to 0..4.
int GetNanido();
void SetNanido(int value);
// GameSpeed, clamped to 0..3.
int GetGameSpeed();
void SetGameSpeed(int value);

// Development switches.
int GetLogNoVoice();
void SetLogNoVoice(int value);
int GetLogNoPic();
void SetLogNoPic(int value);
int GetReprotNoVoice();
void SetReprotNoVoice(int value);
int GetReprotNoPic();
void SetReprotNoPic(int value);
int GetAutoOpenErrorLine();
void SetAutoOpenErrorLine(int value);
// 0 in release mode, else the setting.
int GetFastVoicePlay();
void SetFastVoicePlay(int value);

// The last file name dropped on the window (CP932, at most 259 bytes kept).
std::string GetDroppedFileName();
void SetDroppedFileName(const char* name);

// The script object that the run loop starts next (at most 259 bytes kept).
// Returns the stored length plus one.
int SetNextObjectName(const char* name);
std::string GetNextObjectName();
void ClearNextObjectName();

}  // namespace engine
