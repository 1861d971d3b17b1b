/*
 * Reads a picture file into pixel memory, uploads it as a texture sprite and draws it. Load
 * chooses a codec by the file's first bytes or its extension, reads the header to set the size and
 * transparency, decodes the pixels, then uploads them. Pictures with the same cache key (path,
 * transparency, untrimmed flag and, optionally, file time) share one sprite through the graphics
 * interface's cache, counted by use. Each draw calls EnsureLoaded, which first waits for a queued
 * preload or else loads on demand. m_failed stops reloading after a failure until Clear or Assign
 * resets it.
 */
#include "graphicslib/PictureIO.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PaintControl.h"
#include "graphicslib/PictureGIF.h"
#include "graphicslib/PictureJPG.h"
#include "graphicslib/PicturePCX.h"
#include "graphicslib/PicturePNG.h"
#include "graphicslib/PictureWebP.h"

namespace {

// Shared by every picture. When it is set, GetCacheKey adds the file's modification time, so an
// edited file gets a key of its own.
std::atomic<bool> g_useFileTimeInKey{false};

// The first three characters of an extension, upper-cased (ASCII only, no locale).
std::wstring ExtensionKey(const std::wstring& extension) {
  // Only three characters are compared: "webp" gives "WEB", while "jpeg" gives "JPE", which
  // matches no codec in CreateFormat.
  std::wstring key = extension.substr(0, 3);
  for (wchar_t& c : key)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return key;
}

}  // namespace

TPictureIO::TPictureIO() = default;

TPictureIO::TPictureIO(const TSprite& sprite, bool buildHitMask) : m_buildHitMask(buildHitMask ? 1 : 0) {
  // This class's Assign, so failure and untrimmed state start cleared before the sprite's fields
  // are copied.
  TPictureIO::Assign(sprite);
}

TPictureIO::~TPictureIO() { Clear(); }

void TPictureIO::Assign(const TSprite& other) {
  // An equal sprite keeps the texture and state already loaded. Otherwise the texture, queue
  // request and pixels are dropped before copying, so no texture of the old picture stays
  // attached.
  if (IsEqual(other)) return;
  Release();
  m_failed = 0;
  m_untrimmed = 0;
  SetSize(0, 0);
  FreePixels();
  TSprite::Assign(other);
}

void TPictureIO::Clear() {
  // Also run by the destructor, which gives back this picture's use of its texture sprite.
  Release();
  m_failed = 0;
  m_untrimmed = 0;
  SetSize(0, 0);
  FreePixels();
}

void TPictureIO::SetHasAlpha(bool hasAlpha) {
  if (hasAlpha)
    m_flags = static_cast<uint8_t>(m_flags | kFlagAlpha);
  else
    m_flags = static_cast<uint8_t>(m_flags & ~kFlagAlpha);
}

void TPictureIO::SetUseFileTimeInKey(bool use) { g_useFileTimeInKey.store(use); }

// The file's content decides before its extension. "RIFF" selects WebP, and "PNG" in bytes 1 to 3
// selects PNG whatever byte 0 is. Any other file goes by its extension, and an unknown extension
// returns false with no codec.
bool TPictureIO::CreateFormat(TFile& file, std::unique_ptr<TPictureFormat>& codec, const std::wstring& extension) {
  codec.reset();
  file.Seek(0, 0);
  uint8_t magic[4] = {};
  // A file of four bytes or fewer is never sniffed and goes by its extension alone.
  if (file.GetLength() > 4 && file.Read(magic, 4) == 4) {
    if (magic[0] == 'R' && magic[1] == 'I' && magic[2] == 'F' && magic[3] == 'F') {
      codec = std::make_unique<TPictureWebP>();
    } else if (magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G') {
      codec = std::make_unique<TPicturePNG>();
    }
  }
  // Rewinds so that the codec's ReadHeader starts at the first byte.
  file.Seek(0, 0);
  if (codec) return true;
  const std::wstring key = ExtensionKey(extension);
  if (key == L"PNG")
    codec = std::make_unique<TPicturePNG>();
  else if (key == L"WEB")
    codec = std::make_unique<TPictureWebP>();
  else if (key == L"JPG")
    codec = std::make_unique<TPictureJPG>();
  else if (key == L"GIF")
    codec = std::make_unique<TPictureGIF>();
  else if (key == L"PCX")
    codec = std::make_unique<TPicturePCX>();
  return codec != nullptr;
}

// On a failed header read the codec stays set, which lets ReadPictureFile tell that case from a
// file that could not be opened or had no codec.
bool TPictureIO::OpenAndReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& codec) {
  const std::wstring name = GetPath().GetString();
  if (!TComposedFileManager::OpenFile(file, name)) return false;
  if (!CreateFormat(file, codec, GetFileExtension(name))) return false;
  int32_t width = 0, height = 0;
  if (!codec->ReadHeader(file, width, height)) return false;
  // Every picture read from a file is marked as having alpha. An undefined transparency becomes
  // alpha with key colour 0, while a mode the caller chose is kept.
  SetHasAlpha(true);
  if (GetTransparency() == eTransparencyUndefined) {
    SetTransparency(eTransparencyAlpha, 0);
    m_keyColor = 0;
  }
  SetSize(width, height);
  return true;
}

bool TPictureIO::ReadPictureFile() {
  TFile file;
  std::unique_ptr<TPictureFormat> codec;
  bool ok = OpenAndReadHeader(file, codec);
  // A name that is there but is no regular file (a FIFO, a folder) is refused by the opening; it
  // is named in the log like a picture whose bytes cannot be read.
  if (!ok && !file.IsOpened() && IsNonRegularFile(PathFromWide(GetPath().GetString())))
    KES_LOG_WARNING("Error reading image %s: it is not a regular file", GetFileNamePart(GetPath().GetString()));
  // A file that was opened and has a codec, but whose header the codec could not read (an empty
  // entry, a damaged or too large picture), is named in the log like a failed pixel read.
  if (!ok && codec) KES_LOG_WARNING("Error reading header from image %s", GetFileNamePart(GetPath().GetString()));
  // Memory is prepared only after a header succeeded, because its size comes from SetSize above.
  ok = ok && InitMemory(true);
  if (ok && !codec->ReadImage(file, *this)) {
    codec->Close();
    KES_LOG_WARNING("Error reading data from image %s", GetFileNamePart(GetPath().GetString()));
    ok = false;
  }
  // Reached on every path that created a codec, header failures included.
  if (codec) codec->Close();
  return ok;
}

bool TPictureIO::ReadSize() {
  // Reads the header only when no size is known yet. It reports true even when the file cannot be
  // opened.
  if (GetBufferHeight() == 0) {
    TFile file;
    std::unique_ptr<TPictureFormat> codec;
    OpenAndReadHeader(file, codec);
    if (codec) codec->Close();
  }
  return true;
}

bool TPictureIO::MeasureSprite(TSprite& sprite) {
  // Assign resets this picture to the sprite; the measured size, and a transparency only where the
  // sprite had none, are then written back.
  Assign(sprite);
  TFile file;
  std::unique_ptr<TPictureFormat> codec;
  const bool ok = OpenAndReadHeader(file, codec);
  if (codec) codec->Close();
  if (!ok) return false;
  sprite.SetSize(GetWidth(), GetHeight());
  if (sprite.GetTransparency() == eTransparencyUndefined) sprite.SetTransparency(GetTransparency(), 0);
  return true;
}

std::wstring TPictureIO::GetCacheKey() const {
  const int mode = GetTransparency();
  // The key colour counts only in colour-key mode, so two pictures of one path in alpha mode share
  // a key whatever their colours.
  const int32_t key = mode == eTransparencyColorKey ? static_cast<int32_t>(GetTransparencyColor()) : 0;
  const char* path = GetPath().c_str();
  if (!g_useFileTimeInKey.load()) return FromUtf8(KesFormat("%s_%d_%d_%d_%d", path, 0, mode, key, int{m_untrimmed}));
  int64_t seconds = -1;
  if (const auto time = GetFileModificationTime(GetPath().GetFileName())) {
    seconds = std::chrono::duration_cast<std::chrono::seconds>(time->time_since_epoch()).count();
    // A time at or before the epoch, beyond the 32-bit range, or unreadable appears as -1.
    if (seconds <= 0 || seconds > std::numeric_limits<int32_t>::max()) seconds = -1;
  }
  return FromUtf8(KesFormat("%s_%d_%d_%d_%d_%d", path, 0, mode, key, int{m_untrimmed}, seconds));
}

bool TPictureIO::WriteFile(const std::filesystem::path& fileName, bool asWebP) {
  std::unique_ptr<TPictureFormat> codec;
  if (asWebP)
    codec = std::make_unique<TPictureWebP>();
  else
    codec = std::make_unique<TPicturePNG>();
  return WriteWithFormat(*codec, fileName);
}

bool TPictureIO::WriteWithFormat(TPictureFormat& codec, const std::filesystem::path& fileName) {
  // The codec is closed whatever Write returns.
  const bool ok = codec.Write(fileName, *this, GetBufferWidth(), GetBufferHeight(), GetBytesPerPixel(), HasAlpha());
  codec.Close();
  return ok;
}

int TPictureIO::GetPreloadState() const {
  // Read and written under m_lock, which EnsureLoaded's wait loop also goes through on each check.
  std::lock_guard lock(m_lock);
  return m_preloadState;
}

void TPictureIO::SetPreloadState(int state) {
  std::lock_guard lock(m_lock);
  m_preloadState = state;
}

int32_t TPictureIO::GetTextureSpriteSize() const { return m_textureSprite ? m_textureSprite->GetSize() : 0; }

// Found by key, so another picture's upload of the same file, mode and flags serves this one.
bool TPictureIO::LookUpCache() {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return false;
  TTextureSprite* cached = g->FindCachedSprite(GetCacheKey());
  if (!cached) return false;
  // A picture that holds this sprite already keeps its one use; one that holds another drops it.
  if (m_textureSprite != cached) {
    if (m_textureSprite) {
      m_textureSprite->Release();
      if (m_textureSprite->GetUseCount() == 0) g->ReleaseSprite(m_textureSprite);
    }
    cached->AddRef();
    m_textureSprite = cached;
  }
  m_failed = 0;
  FreePixels();
  SetSize(cached->GetWidth(), cached->GetHeight());
  return true;
}

bool TPictureIO::Load(const std::filesystem::path& fileName, int mode) {
  // The path is stored before the failure check, so the cache key and later loads see it.
  m_path.Assign(fileName);
  if (m_failed || !m_path.HasText()) return false;
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!GetMemoryBlock() && g) SetMemoryBlock(g->GetTextureMemoryBlock());
  // Mode 0 looks in the cache, then uploads and frees the pixels. Mode 1 uploads but keeps the
  // pixels. Any other mode only reads the pixels, leaving m_failed clear.
  if (mode == 0 && LookUpCache()) return true;
  if (!ReadPictureFile()) {
    FreePixels();
    m_failed = 1;
    return false;
  }
  if (mode == 0 || mode == 1) {
    const bool uploaded = UploadTexture(mode == 1);
    m_failed = uploaded ? 0 : 1;
    return uploaded;
  }
  m_failed = 0;
  return true;
}

bool TPictureIO::LoadUntrimmed(const std::filesystem::path& fileName) {
  // The flag enters both the cache key and the upload, and stays set until Clear or Assign.
  m_untrimmed = 1;
  return Load(fileName, 0);
}

bool TPictureIO::UploadTexture(bool keepPixels) {
  TGraphicsInterface* g = GetGraphicsInterface();
  bool result = false;
  // Without pixels or a graphics interface nothing is uploaded and the result is false.
  if (GetPixels() && g) {
    // Only when the pixels are discarded anyway may a cached sprite stand in for this upload.
    if (!keepPixels && LookUpCache()) {
      result = true;
    } else {
      if (m_textureSprite) {
        m_textureSprite->Release();
        if (m_textureSprite->GetUseCount() == 0) g->ReleaseSprite(m_textureSprite);
        m_textureSprite = nullptr;
      }
      TTextureSprite* sprite = nullptr;
      result = g->UploadSprite(sprite, GetPixels(), GetBufferWidth(), GetBufferHeight(), GetBytesPerPixel(),
                               GetPitch(), m_untrimmed != 0);
      if (!result) {
        // Whatever a failed upload created is deleted rather than kept.
        g->DeleteSprite(sprite);
      } else {
        m_textureSprite = sprite;
        const int mode = GetTransparency();
        // A hit mask is built only when asked for at construction and only in colour-key or alpha
        // mode.
        if (m_buildHitMask && (mode == eTransparencyColorKey || mode == eTransparencyAlpha) && sprite) {
          uint8_t* mask = nullptr;
          int32_t rowBytes = 0;
          if (BuildHitMask(GetTransparencyColor(), mode, mask, rowBytes)) sprite->SetHitMask(mask, rowBytes);
        }
        g->AddCachedSprite(GetCacheKey(), sprite);
      }
    }
    if (!keepPixels) {
      FreePixels();
      SetMemoryBlock(nullptr);
    }
  }
  // Marked done whether the upload succeeded or not, so EnsureLoaded's wait for this picture ends.
  if (g && GetPreloadState() == ePreloadTaken) g->GetPictureQueue().MarkDone(this);
  return result;
}

bool TPictureIO::EnsureLoaded(bool keepPixels) {
  if (m_textureSprite) return true;
  TGraphicsInterface* g = GetGraphicsInterface();
  // A picture in the preload queue is moved ahead, and loaded pictures are uploaded every 5 ms
  // until this one is done.
  if (g && GetPreloadState() != ePreloadIdle) {
    TPictureQueue& queue = g->GetPictureQueue();
    queue.Prioritise(this);
    while (GetPreloadState() != ePreloadDone) {
      queue.UploadLoaded();
      if (GetPreloadState() != ePreloadDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // A picture that went through the queue is not loaded again here. keepPixels picks mode 1 over
  // mode 0.
  if (GetPreloadState() == ePreloadIdle && !m_failed && m_path.HasText()) Load(GetFileName(), keepPixels ? 1 : 0);
  return m_textureSprite != nullptr;
}

void TPictureIO::Release() {
  TGraphicsInterface* g = GetGraphicsInterface();
  // Any queued request is removed even when no sprite is held. The preload state goes back to idle
  // only when a sprite was released.
  if (g) g->GetPictureQueue().RemoveRequest(this);
  if (!m_textureSprite) return;
  m_textureSprite->Release();
  if (m_textureSprite->GetUseCount() == 0 && g) g->ReleaseSprite(m_textureSprite);
  m_textureSprite = nullptr;
  SetPreloadState(ePreloadIdle);
}

bool TPictureIO::CreateFromPixels(const uint8_t* pixels, int width, int height, int bytesPerPixel) {
  // The caller's pixels stand in a block of our own for the upload, so the picture never frees them.
  TMemoryBlock borrowed{const_cast<uint8_t*>(pixels), width * height * bytesPerPixel};
  TMemoryBlock* previous = GetMemoryBlock();
  // The previous block is restored only after FreePixels, which therefore acts on the borrowed
  // one. Pixels are kept during the upload, so no cached sprite replaces it. The result is true
  // even when the upload fails.
  SetMemoryBlock(&borrowed);
  SetPixels(const_cast<uint8_t*>(pixels), width, height, bytesPerPixel == 4, 1, 0);
  SetSize(width, height);
  UploadTexture(true);
  FreePixels();
  SetMemoryBlock(previous);
  return true;
}

int TPictureIO::CreateRenderTexture(int width, int height, int bytesPerPixel, bool bind) {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return -1;
  if (m_textureSprite) {
    m_textureSprite->Release();
    if (m_textureSprite->GetUseCount() == 0) g->ReleaseSprite(m_textureSprite);
    m_textureSprite = nullptr;
  }
  TTextureSprite* sprite = nullptr;
  // An empty sprite with a pitch of width times bytes per pixel. The texture id, or -1 on failure,
  // is returned, and storage is allocated only for a valid id.
  if (!g->UploadSprite(sprite, nullptr, width, height, bytesPerPixel, width * bytesPerPixel, true)) {
    g->DeleteSprite(sprite);
    return -1;
  }
  m_textureSprite = sprite;
  SetSize(width, height);
  const int id = g->GetTextureId(sprite);
  if (id >= 0) {
    g->AllocateTexture(width, height, id);
    if (bind) g->BindTexture(id);
  }
  return id;
}

void TPictureIO::GetDrawRects(TRect& source, TRectF& dest) {
  TPoint position, scroll;
  if (const TPaintControl* c = TPaintControl::GetCurrent()) {
    position = c->GetPosition();
    scroll = c->GetScrollPosition();
  }
  // Scroll offsets are percentages of the control's scroll. For example, position.x 10, offset 50,
  // scroll.x 200 and m_x 30 give x = 10 - 100 + 30 = -60, and dest.x = -60 - 200 = -260.
  const int32_t x = position.x - (m_scrollOffsetX * scroll.x) / 100 + m_x;
  const int32_t y = position.y - (m_scrollOffsetY * scroll.y) / 100 + m_y;
  // m_scale is a percentage: a width of 64 at 50 is drawn 32 wide.
  const float w = static_cast<float>(m_width) * m_scale / 100.0f;
  const float h = static_cast<float>(m_height) * m_scale / 100.0f;
  // Stored without the scroll taken off, unlike dest.
  m_lastDrawRect = TRect{x, y, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  source = TRect{0, 0, m_width, m_height};
  dest = TRectF{static_cast<float>(x - scroll.x), static_cast<float>(y - scroll.y), w, h};
}

void TPictureIO::DrawWith(const TRect& source, const TRectF& dest, float alpha, uint32_t colour, int passIndex,
                          float rotation, const int* pivot, float scale, bool applyWorld) {
  if (TGraphicsInterface* g = GetGraphicsInterface())
    g->DrawSprite(m_textureSprite, source, dest, alpha, IsMirrored(), &colour, passIndex, rotation, pivot, scale,
                  applyWorld);
}

void TPictureIO::Draw(float alpha, uint32_t colour) {
  if (!EnsureLoaded(false)) return;
  TRect source;
  TRectF dest;
  GetDrawRects(source, dest);
  const TGraphicsInterface* g = GetGraphicsInterface();
  const bool worldTransform =
      g && g->GetWorldTransform().size() == 9 && g->IsSceneMatrixOn() && m_applyWorldTransform != 0;
  // Trimming to the known content happens only for a plain draw: no rotation, draw scale, pass
  // index, mirroring or world transform.
  if (m_contentKnown && m_rotation == 0.0f && m_drawScale == 1.0f && m_passIndex == -1 && !IsMirrored() &&
      !worldTransform && m_scale > 0.0f && source.width > 0 && source.height > 0) {
    // The filter reaches about one texel of the mipmap level the draw samples: the more the
    // picture shrinks, the wider the border around the content that is drawn as well.
    const int border = 2 + static_cast<int>(std::ceil(4.0f * 100.0f / m_scale));
    const int x0 = std::max(source.x, m_contentRect.x - border);
    const int y0 = std::max(source.y, m_contentRect.y - border);
    const int x1 = std::min(source.x + source.width, m_contentRect.x + m_contentRect.width + border);
    const int y1 = std::min(source.y + source.height, m_contentRect.y + m_contentRect.height + border);
    if (x1 <= x0 || y1 <= y0 || m_contentRect.width <= 0 || m_contentRect.height <= 0) return;  // nothing to see
    const float sx = dest.width / static_cast<float>(source.width);
    const float sy = dest.height / static_cast<float>(source.height);
    // The destination shrinks in step with the source. For example, a source 100 wide drawn 200
    // wide gives sx 2, so x0 = 20 moves dest.x by 40.
    const TRectF part{dest.x + static_cast<float>(x0 - source.x) * sx, dest.y + static_cast<float>(y0 - source.y) * sy,
                      static_cast<float>(x1 - x0) * sx, static_cast<float>(y1 - y0) * sy};
    source = TRect{x0, y0, x1 - x0, y1 - y0};
    dest = part;
  }
  DrawWith(source, dest, alpha, colour, m_passIndex, m_rotation, m_pivot, m_drawScale, m_applyWorldTransform != 0);
}

void TPictureIO::DrawStretched(const TRect& rect, float alpha, uint32_t colour) {
  if (!EnsureLoaded(false)) return;
  static const int kCentre[2] = {-1, -1};
  const TRectF dest{static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
                    static_cast<float>(rect.height)};
  // The whole picture is fitted to rect with no rotation, the {-1, -1} pivot and the world
  // transform applied.
  DrawWith(TRect{0, 0, m_width, m_height}, dest, alpha, colour, -1, 0.0f, kCentre, 1.0f, true);
}

void TPictureIO::DrawPart(const TRect& part, float alpha, uint32_t colour) {
  if (!EnsureLoaded(false)) return;
  static const int kCentre[2] = {-1, -1};
  const int32_t w = m_width, h = m_height;
  // The size is swapped for the part's, so that placement and m_lastDrawRect are computed for the
  // part. The full size is restored before the source is moved to the part's origin.
  m_width = part.width;
  m_height = part.height;
  TRect source;
  TRectF dest;
  GetDrawRects(source, dest);
  m_width = w;
  m_height = h;
  source.x += part.x;
  source.y += part.y;
  DrawWith(source, dest, alpha, colour, -1, 0.0f, kCentre, 1.0f, false);
}

void TPictureIO::DrawWithLightmap(float alpha, const TTextureSprite* lightMap) {
  if (!EnsureLoaded(false)) return;
  TRect source;
  TRectF dest;
  GetDrawRects(source, dest);
  // Unlike the other draws, the lightmapped draw passes a pivot of {0, 0}.
  static const int kZero[2] = {0, 0};
  if (TGraphicsInterface* g = GetGraphicsInterface())
    g->DrawSpriteLightmapped(m_textureSprite, source, dest, alpha, IsMirrored(), lightMap, kZero);
}

bool TPictureIO::IsTransparentAt(const TPoint& point) const {
  // Without a sprite or hit mask, or for negative coordinates after mirroring, the answer is
  // false.
  if (!m_textureSprite || !m_textureSprite->GetHitMask()) return false;
  int32_t x = point.x;
  const int32_t y = point.y;
  if (IsMirrored()) x = m_textureSprite->GetWidth() - 1 - x;
  if (x < 0 || y < 0) return false;
  // One mask bit covers a 4 x 4 pixel block, and each byte covers 32 pixels of width. For example,
  // point (70, 9) reads mask row 2, byte 2, bit 17 % 8 = 1.
  const size_t index = static_cast<size_t>(y / 4) * m_textureSprite->GetHitMaskRowBytes() + x / 32;
  return (m_textureSprite->GetHitMask()[index] >> ((x / 4) % 8)) & 1;
}
