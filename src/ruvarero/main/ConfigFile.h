// config.ini: the player's settings (game file, language, the five volumes, window mode and size,
// intro, texture options, brightness, log level). LoadConfigFile reads one file into the start-up
// settings; WriteVolume writes the current volumes back into the user's config.ini at shutdown.
#pragma once

#include <string>
#include <vector>

// One place per setting. A null place is never written: that is how start-up keeps the settings
// that came from the command line.
struct TConfigPlaces {
  std::wstring* gameFile = nullptr;
  bool* fullscreen = nullptr;
  bool* resizable = nullptr;
  bool* intro = nullptr;
  int* resolutionMode = nullptr;
  bool* textureForWidescreen = nullptr;
  int* windowSize = nullptr;  // two ints: width, height
  int* logLevel = nullptr;
  int* savegame = nullptr;  // not used by the file
  std::wstring* language = nullptr;
  int* musicVolume = nullptr;
  int* soundVolume = nullptr;
  int* speechVolume = nullptr;
  int* movieVolume = nullptr;
  int* globalVolume = nullptr;
  int* brightness = nullptr;
  bool* textureCompression = nullptr;
};

// Reads the file; true when it held at least one line the reader does not understand. A file
// that cannot be read logs "No config.ini in <path>" and returns false.
bool LoadConfigFile(const std::wstring& path, const TConfigPlaces& places);

// Writes the five volumes into config.ini of the user's configuration folder, keeping its other
// lines as they were (each with its own line end). The new text goes to a temporary file that
// then replaces config.ini in one rename, with the old file's mode (and owner where allowed); a
// file that would grow beyond the 1 MiB the reader takes, or that its user made read-only, is left
// alone, with a warning.
void WriteVolume(int music, int sound, int speech, int movie, int global);
// The same on a given folder (ending with "/"); false (and a logged message) when nothing was written.
bool WriteVolumeTo(const std::wstring& folder, int music, int sound, int speech, int movie, int global);

// Decodes a text file: a byte-order mark selects UTF-8, UTF-16 or UTF-32; otherwise valid UTF-8
// is UTF-8 and anything else ISO 8859-1. Lines are split at CR LF, LF or CR.
std::vector<std::wstring> DecodeTextLines(const std::string& bytes);
// The same lines, each with the line end it had ("\r\n", "\n", "\r", or "" for a last line
// without one).
struct TTextLine {
  std::wstring text;
  std::string end;
};
std::vector<TTextLine> DecodeTextLinesWithEnds(const std::string& bytes);
