// SpineSkeleton: the skeletons of one skeleton file (or of the several files a multiplexer groups)
// as the game's animations use them. It owns the read skeleton data, one posable skeleton per
// file, one animation slot (an animation state with its own time) per user, and the pictures of
// the attachments, each loaded from a picture file of its own on first draw. Animation ids name
// skeleton index x 1000 + animation index. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ext/platforms/shared/spine/AttachmentLoader.h"

class TPictureIO;

namespace spine {
struct AnimationState;
struct AnimationStateData;
struct Attachment;
struct Skeleton;
struct SkeletonData;
struct Skin;
}  // namespace spine

// The attachment loader of the game: regions and meshes get the picture file
// baseDirectory / skinDirectory / path + ".png" (not loaded yet), bounding boxes no picture.
struct SpineAttachmentLoader : spine::AttachmentLoader {
  std::wstring baseDirectory;  // the JSON file's directory with "/" appended ("" for a bare name)
  std::wstring skinDirectory;  // a folder relative to baseDirectory; empty adds no level
  // Every picture made for an attachment, in creation order; the SpineSkeleton deletes them.
  std::vector<TPictureIO*> pictures;
};

// The loader's create operation (the skeleton reader calls it for every attachment of a skin).
spine::Attachment* SpineCreateAttachment(spine::AttachmentLoader* loader, spine::Skin* skin, int kind,
                                         const char* name, const char* path);
// A loader allocated through the runtime's allocation hook with both operations set; dispose it
// with spine::AttachmentLoader::Dispose (the pictures it lists are not deleted there).
SpineAttachmentLoader* CreateSpineAttachmentLoader();
// The runtime's host callbacks for the player: atlas page textures are neither made nor freed
// (the player uses no atlas) and the runtime reads no files (it gets texts read by the player).
void InstallSpineHostCallbacks();

// The picture file of an attachment: the base directory, the skin directory and the path joined
// by "/" with ".png" added; repeated separators count as one.
std::wstring SpinePictureFileName(const std::wstring& baseDirectory, const std::wstring& skinDirectory,
                                  const std::wstring& path);

class SpineSkeleton {
 public:
  static constexpr int kVertexBufferFloats = 1000;

  // directory: the folder of the JSON file (no trailing separator); text: the file's UTF-8 text.
  // A multiplexer ({"multiplexer": anything but null, "skins": [...], "files": [...]}) loads each
  // of its files; any other text is one skeleton file.
  SpineSkeleton(const std::wstring& directory, const char* text);
  ~SpineSkeleton();
  SpineSkeleton(const SpineSkeleton&) = delete;
  SpineSkeleton& operator=(const SpineSkeleton&) = delete;

  // Starts the animation of the id looping or once in a new slot; the slot number, or -1 with an
  // error logged ("Id %d is not in multiplexer", "Animation %d is not in spine file").
  int SetAnimation(int id, bool loop);
  // The first animation of the current skeleton with exactly that name, as SetAnimation; -1 when
  // there is none.
  int SetAnimationByName(const std::string& name, bool loop);
  // Poses the slot's skeleton for the slot time in seconds; nothing for -1 (or any slot not made here).
  void SetAnimationTime(int slot, float seconds);
  // The slot's time in seconds; 0 for a slot not made here.
  float GetAnimationTime(int slot) const;
  // The duration in seconds of the slot's animation on track 0; 0.001 when there is none.
  float GetAnimationDuration(int slot) const;
  // The duration of the current skeleton's animation of that index; 0 when there is none.
  float GetAnimationDurationByIndex(int index) const;
  // (id, name) of every animation of every loaded file, in order.
  std::vector<std::pair<int, std::string>> ListAnimations() const;
  // Draws the slot's skeleton at its pose with the renderer's sprite program; nothing for -1.
  void Draw(int slot);

  int GetSlotCount() const { return static_cast<int>(slotTimes.size()); }

  // Loaded files in load order (a file the reader rejects takes no skeleton index); owned.
  std::vector<spine::SkeletonData*> skeletonDatas;
  std::vector<spine::Skeleton*> skeletons;
  // The multiplexer's skin names and, per loaded file, each skin's folder (construction only).
  std::vector<std::string> skinNames;
  std::vector<std::vector<std::string>> skinDirectories;
  // Selected by SetAnimation, SetAnimationTime and Draw; the caller sets its x, y and root-bone
  // scale between SetAnimationTime and Draw. Null when no file loaded.
  spine::Skeleton* currentSkeleton = nullptr;
  spine::SkeletonData* firstData = nullptr;
  SpineAttachmentLoader* attachmentLoader = nullptr;
  // Per slot: the state and its data, the time in seconds and the skeleton index.
  std::vector<spine::AnimationState*> animationStates;
  std::vector<spine::AnimationStateData*> animationStateDatas;
  std::vector<float> slotTimes;
  std::vector<int> slotSkeletons;
  float timeScale = 1.0f;
  int lastAppliedSlot = 0;
  int useCount = 0;  // kept by the cache
  float* vertexBuffer = nullptr;  // kVertexBufferFloats world coordinates, runtime memory

 private:
  void AddSkeletonFile(const char* text);
  void ReadMultiplexer(const std::wstring& directory, const void* document);

  std::vector<uint16_t> m_indices;  // a mesh's triangle list, refilled per draw
};

// The process-wide cache of skeleton files by path (exact comparison): one SpineSkeleton per
// file however many animations show it, kept while any of them uses it.
using TSpineSkeletonCache = std::unordered_map<std::wstring, SpineSkeleton*>;

// Created on first use, destroyed at process exit.
TSpineSkeletonCache& GetSpineSkeletonCache();
// The cached skeleton of the path (one more use), else one read from the container or the disk
// and cached; null when the file cannot be read (nothing is cached then).
SpineSkeleton* AcquireSpineSkeleton(TSpineSkeletonCache& cache, const std::wstring& path);
// One use less; the last release deletes the skeleton and its entry. Unknown skeletons are ignored.
void ReleaseSpineSkeleton(TSpineSkeletonCache& cache, SpineSkeleton* skeleton);
