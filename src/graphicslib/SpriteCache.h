// TSpriteCache: uploaded pictures kept alive by their cache key after their last user let them go,
// within a memory budget, so that the next picture with the same key takes the texture instead of
// loading its file again. The cache holds one use of every sprite in it: a sprite with use count 1
// is held by the cache alone (unused), a higher count means some picture shows it (used).
// Eviction frees unused sprites from the oldest addition on. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

class TGraphicsInterface;
class TTextureSprite;

class TSpriteCache {
 public:
  // The renderer that releases evicted sprites (null: the process-wide renderer).
  explicit TSpriteCache(TGraphicsInterface* renderer = nullptr) : m_renderer(renderer) {}
  ~TSpriteCache();
  TSpriteCache(const TSpriteCache&) = delete;
  TSpriteCache& operator=(const TSpriteCache&) = delete;

  // Adds the sprite under the key with one use of its own; the sprite's size, or 0 (and nothing
  // changes) when the key is cached already.
  int32_t Add(const std::wstring& key, TTextureSprite* sprite);
  // The sprite of the key, or null; adds no use and keeps the entry's place.
  TTextureSprite* Find(const std::wstring& key) const;
  int GetCount() const { return static_cast<int>(m_entries.size()); }
  bool Remove(const std::wstring& key);
  int32_t GetUnusedSize() const;
  int32_t GetUsedSize() const;
  // Limits: n MB (clamped to 20 .. 500 with a warning) and 90 % of it (at least 10 MB).
  void SetCacheSize(int megabytes);
  // Evicts unused sprites, oldest first, down to the lower limit once the unused size exceeds the
  // upper one; the newest entry is never evicted. True when the budget was exceeded.
  bool UpdateCache();
  // Releases every sprite whatever its use count (only when no picture holds one: shutdown).
  void Clear();
  void GetInfo(std::vector<std::wstring>& lines) const;
  int64_t GetUpperLimit() const { return m_upperLimit; }
  int64_t GetLowerLimit() const { return m_lowerLimit; }

 private:
  using TEntries = std::map<std::wstring, TTextureSprite*>;
  void RemoveEntry(TEntries::iterator entry);
  void ReleaseSprite(TTextureSprite* sprite);
  void EraseFromOrder(TEntries::iterator entry);

  TGraphicsInterface* m_renderer;
  TEntries m_entries;
  std::list<TEntries::iterator> m_order;  // newest at the front
  int32_t m_upperLimit = 41943040;
  int32_t m_lowerLimit = 31457280;
};
