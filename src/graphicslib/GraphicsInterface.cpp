#include "graphicslib/GraphicsInterface.h"

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/MemoryStatistics.h"
#include "baselib/StringConv.h"

namespace {
TGraphicsInterface* g_renderer = nullptr;
int g_texturePageSize = 2048;
}  // namespace

TGraphicsInterface* GetGraphicsInterface() { return g_renderer; }
void SetGraphicsInterface(TGraphicsInterface* renderer) { g_renderer = renderer; }
int GetTexturePageSize() { return g_texturePageSize; }
void SetTexturePageSize(int size) { g_texturePageSize = size; }

TGraphicsInterface::TGraphicsInterface(int pictureBufferKB, int preloadThreads, int preloadedBufferKB) {
  if (pictureBufferKB < 1) pictureBufferKB = 40000;
  if (preloadThreads < 1) preloadThreads = 1;
  if (preloadedBufferKB < 1) preloadedBufferKB = 16384;
  // The sizes are 32-bit like the blocks; a game asking for more than 2 GB gets the largest block.
  const int64_t pictureBytes = static_cast<int64_t>(pictureBufferKB) * 1024;
  const int64_t preloadedBytes = static_cast<int64_t>(preloadedBufferKB) * 1024;
  m_preloadThreads = preloadThreads;
  m_preloadedBufferSize = static_cast<int32_t>(preloadedBytes > INT32_MAX ? INT32_MAX : preloadedBytes);

  BeginMemoryCheckpoint(L"Texture Memory");
  m_textureMemory = AllocateMemoryBlock(static_cast<int32_t>(pictureBytes > INT32_MAX ? INT32_MAX : pictureBytes));
  EndMemoryCheckpoint();
  if (!m_textureMemory) KES_LOG_ERROR("Texture memory block of %d KB could not be reserved", pictureBufferKB);

  BeginMemoryCheckpoint(L"Light Map Block");
  m_lightMapBlock = AllocateMemoryBlock(12288000);
  EndMemoryCheckpoint();
  if (!m_lightMapBlock) KES_LOG_ERROR("Light map block could not be reserved");

  // The picture workers' blocks belong to the picture queue, which sets them up under this label.
  BeginMemoryCheckpoint(FromUtf8(KesFormat("Preloader Block %d", preloadThreads)));
  m_pictureQueue.StartPreloaders(preloadThreads, m_preloadedBufferSize);
  EndMemoryCheckpoint();
  // The queue cuts a count beyond the machine's cores and drops workers that could not start.
  m_preloadThreads = m_pictureQueue.GetPreloaderCount();
  m_preallocated = false;
}

TGraphicsInterface::~TGraphicsInterface() {
  m_pictureQueue.StopPreloaders();
  // Pages left by a renderer that deleted no GL textures itself: only the records go.
  for (TTexturePage* page : GetTexturePageList()) {
    delete page->texture;
    delete page;
  }
  GetTexturePageList().clear();
  for (TTextureSprite* sprite : GetTextureSpriteList())
    for (TTexturePart& part : sprite->GetParts()) part.pageIndex = -1;
  FreeMemoryBlock(m_textureMemory);
  FreeMemoryBlock(m_lightMapBlock);
  FreeMemoryBlock(m_screenGrabBlock);
  FreeMemoryBlock(m_screenReadBlock);
}
