// A texture atlas: pages (picture files with format, filters and wrap modes) and the named regions
// packed on them, read from the atlas text. Page textures are made and freed by host callbacks.
#pragma once

namespace spine {

struct Atlas;

enum AtlasFormat : int {
  ATLAS_ALPHA = 0, ATLAS_INTENSITY, ATLAS_LUMINANCE_ALPHA, ATLAS_RGB565, ATLAS_RGBA4444, ATLAS_RGB888, ATLAS_RGBA8888,
};
enum AtlasFilter : int {
  ATLAS_NEAREST = 0, ATLAS_LINEAR, ATLAS_MIPMAP, ATLAS_MIPMAP_NEAREST_NEAREST, ATLAS_MIPMAP_LINEAR_NEAREST,
  ATLAS_MIPMAP_NEAREST_LINEAR, ATLAS_MIPMAP_LINEAR_LINEAR,
};
enum AtlasWrap : int { ATLAS_WRAP_NONE = 0, ATLAS_CLAMP_TO_EDGE = 1, ATLAS_REPEAT = 2 };

struct AtlasPage {
  Atlas* atlas;
  char* name;
  int format;  // -1 when unknown
  int minFilter, magFilter;  // -1 when unknown
  int uWrap, vWrap;
  void* rendererObject;  // the host's texture
  int width, height;
  AtlasPage* next;
};

struct AtlasRegion {
  char* name;
  int x, y, width, height;
  float uLeft, vTop, uRight, vBottom;
  int offsetX, offsetY;
  int fullWidth, fullHeight;
  int index;
  int rotate;
  int* splits;  // 4 values or null
  int* pads;    // 4 values or null
  AtlasPage* page;
  AtlasRegion* next;
};

struct Atlas {
  AtlasPage* pages;      // in file order
  AtlasRegion* regions;  // in file order
  void* rendererObject;  // the host object given at reading (not owned)

  // Null when the text is malformed (everything read so far is disposed).
  static Atlas* Read(const char* text, int length, const char* directory, void* rendererObject);
  // Reads the file through the host file callback; its directory is the page pictures' directory.
  static Atlas* ReadFile(const char* path, void* rendererObject);
  static void Dispose(Atlas* self);

  // The first region of that exact name, or null.
  AtlasRegion* FindRegion(const char* name) const;
};

extern const char* const kAtlasFormatNames[7];
extern const char* const kAtlasFilterNames[7];

}  // namespace spine
