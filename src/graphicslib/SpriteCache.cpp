/*
 * Keeps sprites under wide-string keys in a map, plus a list of map iterators ordered newest
 * first; the list works because a std::map iterator stays valid while other elements come and go.
 * Add takes one use of a sprite, and Remove and eviction hand a sprite to the renderer once no use
 * is left. UpdateCache evicts sprites with use count 1 from the back of the list, against the
 * limits SetCacheSize sets.
 */
#include "graphicslib/SpriteCache.h"

#include <algorithm>

#include "baselib/Format.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/Texture.h"

namespace {
constexpr int32_t kMegabyte = 1048576;
}

TSpriteCache::~TSpriteCache() { Clear(); }

void TSpriteCache::ReleaseSprite(TTextureSprite* sprite) {
  // With neither the constructor's renderer nor a process-wide one, the sprite is only deleted;
  // the renderer path frees its texture parts first.
  TGraphicsInterface* g = m_renderer ? m_renderer : GetGraphicsInterface();
  if (g) g->ReleaseSprite(sprite);
  else delete sprite;
}

int32_t TSpriteCache::Add(const std::wstring& key, TTextureSprite* sprite) {
  // A null sprite or a key already present returns 0 and leaves both the map and the new sprite's
  // use count untouched.
  if (!sprite || m_entries.count(key)) return 0;
  sprite->AddRef();
  auto it = m_entries.emplace(key, sprite).first;
  m_order.push_front(it);
  return sprite->GetSize();
}

TTextureSprite* TSpriteCache::Find(const std::wstring& key) const {
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second;
}

void TSpriteCache::EraseFromOrder(TEntries::iterator entry) {
  auto pos = std::find(m_order.begin(), m_order.end(), entry);
  if (pos != m_order.end()) m_order.erase(pos);
}

void TSpriteCache::RemoveEntry(TEntries::iterator entry) {
  if (TTextureSprite* s = entry->second) {
    s->Release();
    // Only the cache's use is dropped; a sprite still held elsewhere stays alive for its other
    // holders to release.
    if (s->GetUseCount() == 0) ReleaseSprite(s);
  }
  // The list entry must go before the map erase: the list search compares against this map
  // iterator, which the erase invalidates.
  EraseFromOrder(entry);
  m_entries.erase(entry);
}

bool TSpriteCache::Remove(const std::wstring& key) {
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return false;
  RemoveEntry(it);
  return true;
}

int32_t TSpriteCache::GetUnusedSize() const {
  int64_t total = 0;
  for (const auto& [key, s] : m_entries)
    if (s && s->GetUseCount() == 1) total += s->GetSize();
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t TSpriteCache::GetUsedSize() const {
  int64_t total = 0;
  for (const auto& [key, s] : m_entries)
    if (s && s->GetUseCount() > 1) total += s->GetSize();
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void TSpriteCache::SetCacheSize(int megabytes) {
  if (megabytes < 20) {
    KES_LOG_WARNING("Invalid cache size. Cache size set to minimum size of 20 MB.");
    megabytes = 20;
  } else if (megabytes > 500) {
    KES_LOG_WARNING("Invalid cache size. Cache size set to maximum size of 500 MB.");
    megabytes = 500;
  }
  m_upperLimit = megabytes * kMegabyte;
  // Example: 25 MB gives an upper limit of 26214400 bytes and a lower one of 22 MB (22.5
  // truncated).
  m_lowerLimit = std::max(static_cast<int>(static_cast<double>(megabytes) * 0.9), 10) * kMegabyte;
}

bool TSpriteCache::UpdateCache() {
  int64_t unused = GetUnusedSize();
  if (unused <= m_upperLimit || m_order.empty()) return false;
  // i counts from the back, with 1 being the oldest; erasing the entry at i brings the next newer
  // one into that place, so i only grows past entries still in use. With three unused entries, the
  // oldest goes, then the next, and the loop stops at size 1 with i at 1.
  size_t i = 1;
  if (unused <= m_lowerLimit) return true;
  do {
    // The i-th entry from the back of the order list (1 = the oldest).
    auto pos = m_order.end();
    std::advance(pos, -static_cast<std::ptrdiff_t>(i));
    TEntries::iterator entry = *pos;
    TTextureSprite* s = entry->second;
    if (!s) {
      KES_LOG_WARNING("Cache contains empty entry!");
      m_order.erase(pos);
      m_entries.erase(entry);
    } else if (s->GetUseCount() == 1) {
      unused -= s->GetSize();
      m_order.erase(pos);
      m_entries.erase(entry);
      ReleaseSprite(s);
    } else {
      ++i;
    }
  } while (i < m_order.size() && unused > m_lowerLimit);
  return true;
}

void TSpriteCache::Clear() {
  if (!m_entries.empty()) {
    TGraphicsInterface* g = m_renderer ? m_renderer : GetGraphicsInterface();
    if (g) g->ResetTexturePages();
  }
  for (auto& [key, s] : m_entries)
    if (s) ReleaseSprite(s);
  m_entries.clear();
  m_order.clear();
}

void TSpriteCache::GetInfo(std::vector<std::wstring>& lines) const {
  const int32_t unused = GetUnusedSize();
  // Over the limit the free room is negative; it is rounded down like the rest, not towards zero.
  const int64_t room = static_cast<int64_t>(m_upperLimit) - unused;
  // Example: 1500 bytes over gives -((1500 + 1023) / 1024) = -2 KB, while 1500 bytes of room gives
  // 1 KB.
  const int64_t roomKb = room >= 0 ? room / 1024 : -((-room + 1023) / 1024);
  lines.push_back(FromUtf8(KesFormat("Total number of sprites in cache: %d", GetCount())));
  lines.emplace_back();
  lines.push_back(L"Sprites which are not used anymore but still in cache:");
  lines.push_back(FromUtf8(KesFormat("Used: %d KB, Free: %d KB", unused / 1024, static_cast<int32_t>(roomKb))));
  for (const auto& entry : m_order)
    if (entry->second && entry->second->GetUseCount() == 1)
      lines.push_back(entry->first + FromUtf8(KesFormat(" (%d KB)", entry->second->GetSize() / 1024)));
  lines.emplace_back();
  lines.push_back(L"Sprites which are currently used:");
  for (const auto& entry : m_order)
    if (entry->second && entry->second->GetUseCount() > 1)
      lines.push_back(entry->first + FromUtf8(KesFormat(" (%d KB)", entry->second->GetSize() / 1024)));
}
