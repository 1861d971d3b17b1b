/*
 * Parses the text atlas format into a linked list of pages and a linked list of regions that point
 * at their page. Read walks the lines once: a blank line ends the current page, the next non-blank
 * line names a new page followed by its header lines, and every other non-blank line names a
 * region followed by its property lines. Each page's texture is made by the host from the
 * directory plus the page name, and Dispose hands every page back to the host before freeing
 * names, splits and pads.
 */
#include "ext/platforms/shared/spine/Atlas.h"

#include <charconv>
#include <cstring>

#include "ext/platforms/shared/spine/extension.h"

namespace spine {

// A page's format is the index into this table, or -1 when nothing matches.
const char* const kAtlasFormatNames[7] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565",
                                          "RGBA4444", "RGB888", "RGBA8888"};
// minFilter and magFilter are indexes into this table, or -1.
const char* const kAtlasFilterNames[7] = {"Nearest", "Linear", "MipMap", "MipMapNearestNearest",
                                          "MipMapLinearNearest", "MipMapNearestLinear", "MipMapLinearLinear"};

namespace {

// A view into the atlas text, end exclusive; nothing is copied or owned.
struct Str {
  const char* begin;
  const char* end;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

Str Trim(Str s) {
  while (s.begin < s.end && IsSpace(*s.begin)) ++s.begin;
  while (s.end > s.begin && IsSpace(s.end[-1])) --s.end;
  return s;
}

// The atlas text read line by line; the position is the reader's own.
struct LineReader {
  const char* at;
  const char* end;

  // Returns false only at the end of the text; a last line with no newline is still returned, and
  // trimming also strips a trailing carriage return.
  bool ReadLine(Str* line) {
    if (at >= end) return false;
    const char* lineEnd = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (!lineEnd) lineEnd = end;
    *line = Trim(Str{at, lineEnd});
    at = lineEnd < end ? lineEnd + 1 : end;
    return true;
  }

  // The trimmed text after the first colon; false when there is no line or no colon.
  bool ReadValue(Str* value) {
    Str line;
    if (!ReadLine(&line)) return false;
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
    if (!colon) return false;
    *value = Trim(Str{colon + 1, line.end});
    return true;
  }

  // Up to four values after the first colon, split at commas (the fourth takes the rest).
  // -1 when there is no line; 0 when the line has no colon.
  int ReadTuple(Str tuple[4]) {
    Str line;
    if (!ReadLine(&line)) return -1;
    // Unfilled values start as empty views, so reading tuple[1] after a one-value line gives an
    // empty value, which ToInt turns into 0.
    for (int i = 0; i < 4; ++i) tuple[i] = Str{line.end, line.end};
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', line.size()));
    if (!colon) return 0;
    const char* p = colon + 1;
    int i = 0;
    // At most three commas split; "a, b, c, d, e" gives four values with "d, e" last, and "size:
    // 1024, 512" gives 2.
    for (; i < 3; ++i) {
      const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(line.end - p)));
      if (!comma) break;
      tuple[i] = Trim(Str{p, comma});
      p = comma + 1;
    }
    tuple[i] = Trim(Str{p, line.end});
    return i + 1;
  }
};

// A heap copy with a terminating null, freed with SPINE_FREE by the owner.
char* CopyStr(Str s) {
  char* copy = static_cast<char*>(SPINE_MALLOC(s.size() + 1));
  if (s.size()) std::memcpy(copy, s.begin, s.size());
  copy[s.size()] = '\0';
  return copy;
}

// Decimal, saturated to the int range; 0 when there are no digits.
int ToInt(Str s) {
  long long value = 0;
  const char* p = s.begin;
  // std::from_chars rejects a leading plus, so it is skipped here; text after the digits is
  // ignored, so "12px" gives 12.
  if (p < s.end && *p == '+') ++p;
  auto [ptr, ec] = std::from_chars(p, s.end, value);
  if (ec == std::errc::result_out_of_range) return (p < s.end && *p == '-') ? -2147483647 - 1 : 2147483647;
  if (ptr == p) return 0;
  if (value > 2147483647LL) return 2147483647;
  if (value < -2147483648LL) return -2147483647 - 1;
  return static_cast<int>(value);
}

// True when the name begins with the value.
bool Matches(const char* name, Str value) {
  // The value must be a prefix of the name, so "t" matches "true".
  return std::strlen(name) >= value.size() && std::strncmp(name, value.begin, value.size()) == 0;
}

// Tried from the last name to the first.
int IndexOf(const char* const names[7], Str value) {
  // A value that is a prefix of several names gets the highest index; e.g. "RGBA" matches RGBA8888
  // (6) before RGBA4444 (4).
  for (int i = 6; i >= 0; --i)
    if (Matches(names[i], value)) return i;
  return -1;
}

}  // namespace

Atlas* Atlas::Read(const char* text, int length, const char* directory, void* rendererObject) {
  // Null text or a negative length gives null.
  if (!text || length < 0) return nullptr;
  Atlas* self = SPINE_NEW(Atlas);
  self->rendererObject = rendererObject;
  LineReader reader{text, text + length};
  const size_t dirLength = directory ? std::strlen(directory) : 0;
  // A separator is added only when the directory does not already end in one, so "data" and
  // "data/" both give "data/a.png" for page "a.png".
  const bool needsSlash = dirLength > 0 && directory[dirLength - 1] != '/' && directory[dirLength - 1] != '\\';

  AtlasPage* page = nullptr;
  AtlasPage* lastPage = nullptr;
  AtlasRegion* lastRegion = nullptr;
  Str line;
  Str tuple[4];
  // Frees everything parsed so far, textures included, through Dispose.
  auto fail = [&]() -> Atlas* {
    Dispose(self);
    return nullptr;
  };

  while (reader.ReadLine(&line)) {
    // A blank line closes the page, so the next non-blank line starts a new one.
    if (line.size() == 0) {
      page = nullptr;
      continue;
    }
    if (!page) {
      page = SPINE_NEW(AtlasPage);
      page->atlas = self;
      page->name = CopyStr(line);
      if (lastPage)
        lastPage->next = page;
      else
        self->pages = page;
      lastPage = page;

      int count = reader.ReadTuple(tuple);
      if (count < 0) return fail();
      // A first header line with exactly two values is read as the page size and the next line as
      // the format; any other count leaves that line as the format line.
      if (count == 2) {
        page->width = ToInt(tuple[0]);
        page->height = ToInt(tuple[1]);
        if (reader.ReadTuple(tuple) < 0) return fail();
      }
      page->format = IndexOf(kAtlasFormatNames, tuple[0]);
      if (reader.ReadTuple(tuple) < 0) return fail();
      page->minFilter = IndexOf(kAtlasFilterNames, tuple[0]);
      page->magFilter = IndexOf(kAtlasFilterNames, tuple[1]);
      Str repeat;
      if (!reader.ReadValue(&repeat)) return fail();
      // Matches tests that "none" begins with the value, so a value that is a prefix of "none"
      // leaves the wraps as they are; otherwise a leading x repeats only u, a leading y only v,
      // and anything else both.
      if (!Matches("none", repeat)) {
        if (repeat.size() && *repeat.begin == 'x') {
          page->uWrap = ATLAS_REPEAT, page->vWrap = ATLAS_CLAMP_TO_EDGE;
        } else if (repeat.size() && *repeat.begin == 'y') {
          page->uWrap = ATLAS_CLAMP_TO_EDGE, page->vWrap = ATLAS_REPEAT;
        } else {
          page->uWrap = page->vWrap = ATLAS_REPEAT;
        }
      }
      const size_t pathLength = dirLength + (needsSlash ? 1 : 0) + line.size();
      char* path = static_cast<char*>(SPINE_MALLOC(pathLength + 1));
      if (dirLength) std::memcpy(path, directory, dirLength);
      if (needsSlash) path[dirLength] = '/';
      std::memcpy(path + dirLength + (needsSlash ? 1 : 0), line.begin, line.size());
      path[pathLength] = '\0';
      // path is freed right after this call.
      HostCreateTexture(page, path);
      SPINE_FREE(path);
      continue;
    }

    // Region lines take the page opened most recently.
    AtlasRegion* region = SPINE_NEW(AtlasRegion);
    region->name = CopyStr(line);
    region->page = page;
    if (lastRegion)
      lastRegion->next = region;
    else
      self->regions = region;
    lastRegion = region;

    Str rotate;
    // The rotate value must be non-empty; any prefix of "true" sets it.
    if (!reader.ReadValue(&rotate) || rotate.size() == 0) return fail();
    region->rotate = Matches("true", rotate) ? 1 : 0;
    // The position and size lines must each have exactly two values.
    if (reader.ReadTuple(tuple) != 2) return fail();
    region->x = ToInt(tuple[0]);
    region->y = ToInt(tuple[1]);
    if (reader.ReadTuple(tuple) != 2) return fail();
    region->width = ToInt(tuple[0]);
    region->height = ToInt(tuple[1]);

    // UVs are pixel edges divided by the page size; a rotated region lies with width and height
    // swapped, so x 10, y 20, width 30, height 40 on a 100 by 100 page give uRight 0.5 and vBottom
    // 0.5. Sums are taken in long long so they cannot overflow int.
    const float pageWidth = static_cast<float>(page->width), pageHeight = static_cast<float>(page->height);
    region->uLeft = static_cast<float>(region->x) / pageWidth;
    region->vTop = static_cast<float>(region->y) / pageHeight;
    if (region->rotate) {
      region->uRight = static_cast<float>(static_cast<long long>(region->x) + region->height) / pageWidth;
      region->vBottom = static_cast<float>(static_cast<long long>(region->y) + region->width) / pageHeight;
    } else {
      region->uRight = static_cast<float>(static_cast<long long>(region->x) + region->width) / pageWidth;
      region->vBottom = static_cast<float>(static_cast<long long>(region->y) + region->height) / pageHeight;
    }

    // An optional four-value split line, then an optional four-value pad line; the first line
    // without four values is taken as the full size.
    int count = reader.ReadTuple(tuple);
    if (count < 0) return fail();
    if (count == 4) {
      region->splits = SPINE_NEW_ARRAY(int, 4);
      for (int i = 0; i < 4; ++i) region->splits[i] = ToInt(tuple[i]);
      count = reader.ReadTuple(tuple);
      if (count < 0) return fail();
      if (count == 4) {
        region->pads = SPINE_NEW_ARRAY(int, 4);
        for (int i = 0; i < 4; ++i) region->pads[i] = ToInt(tuple[i]);
        if (reader.ReadTuple(tuple) < 0) return fail();
      }
    }
    region->fullWidth = ToInt(tuple[0]);
    region->fullHeight = ToInt(tuple[1]);
    if (reader.ReadTuple(tuple) < 0) return fail();
    region->offsetX = ToInt(tuple[0]);
    region->offsetY = ToInt(tuple[1]);
    Str index;
    if (!reader.ReadValue(&index)) return fail();
    region->index = ToInt(index);
  }
  return self;
}

Atlas* Atlas::ReadFile(const char* path, void* rendererObject) {
  if (!path) return nullptr;
  // The directory is everything before the last slash or backslash: "assets/hero.atlas" gives
  // "assets", "/hero.atlas" keeps "/" and a bare name gives an empty directory.
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* last = slash > backslash ? slash : backslash;
  char* directory;
  if (!last) {
    directory = SPINE_STRDUP("");
  } else if (last == path) {
    directory = SPINE_STRDUP("/");
  } else {
    const size_t n = static_cast<size_t>(last - path);
    directory = static_cast<char*>(SPINE_MALLOC(n + 1));
    std::memcpy(directory, path, n);
    directory[n] = '\0';
  }
  int length = 0;
  char* text = HostReadFile(path, &length);
  // A failed read gives null; the text is freed after Read because every name is copied out of it.
  Atlas* atlas = text ? Read(text, length, directory, rendererObject) : nullptr;
  SPINE_FREE(text);
  SPINE_FREE(directory);
  return atlas;
}

void Atlas::Dispose(Atlas* self) {
  if (!self) return;
  AtlasPage* page = self->pages;
  while (page) {
    AtlasPage* next = page->next;
    // The host releases the texture before the page's name and memory are freed.
    HostDisposeTexture(page);
    SPINE_FREE(page->name);
    SPINE_FREE(page);
    page = next;
  }
  AtlasRegion* region = self->regions;
  while (region) {
    AtlasRegion* next = region->next;
    SPINE_FREE(region->name);
    SPINE_FREE(region->splits);
    SPINE_FREE(region->pads);
    SPINE_FREE(region);
    region = next;
  }
  SPINE_FREE(self);
}

AtlasRegion* Atlas::FindRegion(const char* name) const {
  if (!name) return nullptr;
  // The first region in file order with exactly this name wins.
  for (AtlasRegion* region = regions; region; region = region->next)
    if (std::strcmp(region->name, name) == 0) return region;
  return nullptr;
}

}  // namespace spine
