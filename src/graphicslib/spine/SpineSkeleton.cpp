/*
 * Loads skeleton JSON into the spine runtime and draws it with the GL sprite program. The
 * constructor parses the text once: a top-level non-null "multiplexer" member means the text lists
 * several skeleton files with per-skin folders, and otherwise the text itself is one skeleton
 * file. A custom attachment loader, built in runtime memory and disposed through the runtime,
 * gives each region or mesh attachment a TPictureIO that the skeleton deletes later. Textures are
 * loaded and UVs fitted only when Draw first reaches an attachment. Each SetAnimation call adds a
 * slot (state, time, skeleton index) that SetAnimationTime and Draw then address, and a cache
 * keyed by path shares skeletons through a use count.
 */
#include "graphicslib/spine/SpineSkeleton.h"

#include <GL/glew.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/MemoryFile.h"
#include "baselib/StringConv.h"
#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SkeletonJson.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"
#include "graphicslib/GraphicsOGL.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/Texture.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// "a" + "/" + "b", where an empty part adds nothing and separators never repeat.
void AppendPathPart(std::wstring& out, const std::wstring& part) {
  // A separator is dropped when out already ends in one, and this also covers the seam between two
  // parts: out "a/" plus part "/b" gives "a/b". Separators keep their own kind, and none is
  // converted to '/'.
  for (wchar_t c : part) {
    if (IsSeparator(c) && !out.empty() && IsSeparator(out.back())) continue;
    out.push_back(c);
  }
}

// A '/' is added only when the directory does not already end in a separator: "dir" and "x.json"
// give "dir/x.json", an empty directory gives just the name, and an empty name gives "dir/".
std::wstring JoinPath(const std::wstring& directory, const std::wstring& name) {
  std::wstring out;
  AppendPathPart(out, directory);
  if (!out.empty() && !IsSeparator(out.back())) out.push_back(L'/');
  AppendPathPart(out, name);
  return out;
}

// The directory part of a path (drive included), without the trailing separator; "" for a bare name.
std::wstring DirectoryOf(const std::wstring& path) {
  // Examples: "a/b/c.json" gives "a/b", "/c.json" gives "/", and "c.json" gives "".
  const size_t pos = path.find_last_of(L"/\\");
  if (pos == std::wstring::npos) return {};
  if (pos == 0) return path.substr(0, 1);  // a file in the root folder
  return path.substr(0, pos);
}

// The whole file as a NUL-terminated text; false when it cannot be read (the file layer logs why).
bool ReadTextFile(const std::wstring& path, std::string& text) {
  TMemoryFile file;
  if (!TComposedFileManager::GetMemoryFile(file, path)) return false;
  text.clear();
  // An empty file still counts as read, with empty text, and a null buffer is treated the same
  // way.
  if (file.GetLength() > 0) {
    const uint8_t* bytes = file.GetBuffer();
    if (bytes) text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(file.GetLength()));
  }
  return true;
}

// A string member's text; "" when it is missing or not a string.
std::string StringMember(const rapidjson::Value& object, const char* name) {
  // Non-object values, such as a bare string in an array of entries, also give "".
  if (!object.IsObject()) return {};
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd() || !it->value.IsString()) return {};
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// An array member; null when it is missing or not an array (which counts as empty).
const rapidjson::Value* ArrayMember(const rapidjson::Value& object, const char* name) {
  if (!object.IsObject()) return nullptr;
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd() || !it->value.IsArray()) return nullptr;
  return &it->value;
}

// For these three kinds, SpineCreateAttachment sets rendererObject to a TPictureIO; every other
// kind has no picture.
TPictureIO* PictureOf(const spine::Attachment* attachment) {
  switch (attachment->type) {
    case spine::ATTACHMENT_REGION:
      return static_cast<TPictureIO*>(static_cast<const spine::RegionAttachment*>(attachment)->rendererObject);
    case spine::ATTACHMENT_MESH:
      return static_cast<TPictureIO*>(static_cast<const spine::MeshAttachment*>(attachment)->rendererObject);
    case spine::ATTACHMENT_SKINNED_MESH:
      return static_cast<TPictureIO*>(static_cast<const spine::SkinnedMeshAttachment*>(attachment)->rendererObject);
    default:
      return nullptr;
  }
}

// The page of a picture's first texture part, or null when it has none with a texture.
const TTexturePage* FirstPartPage(const TPictureIO& picture, const TTexturePart*& part) {
  // part is written as soon as the sprite has parts, even when the page then fails its checks; the
  // page needs an index in range, a texture and a positive width and height.
  const TTextureSprite* sprite = picture.GetTextureSprite();
  if (!sprite || sprite->GetParts().empty()) return nullptr;
  part = &sprite->GetParts().front();
  const auto& pages = GetTexturePageList();
  if (part->pageIndex < 0 || part->pageIndex >= static_cast<int>(pages.size())) return nullptr;
  const TTexturePage* page = pages[static_cast<size_t>(part->pageIndex)];
  if (!page || !page->texture || page->width <= 0.0f || page->height <= 0.0f) return nullptr;
  return page;
}

// Whether the picture's texture holds all of its visible pixels: a trim of transparent borders
// keeps them, while the trim of a uniform border (or of a picture of one colour) leaves pixels to
// the renderer's sprite drawing.
bool HasOnlyTransparentTrim(const TPictureIO& picture) {
  // Only the left and top trims are checked, and only on a sprite with at least one part.
  const TTextureSprite* sprite = picture.GetTextureSprite();
  if (!sprite) return false;
  return !sprite->GetParts().empty() && sprite->GetLeftTrim() == 0 && sprite->GetTopTrim() == 0;
}

// The source rectangle in the picture and its place in the page, as the renderer samples them.
struct TPlacement {
  // The source edges are picture pixels; the page edges and sizes are texels of the page the part
  // lives on.
  int sourceLeft, sourceTop, sourceRight, sourceBottom;
  float pageLeft, pageTop, pageRight, pageBottom;
  float pageWidth, pageHeight;
};

// A part may reach one texel past the picture (its transparent seam border): only the picture's
// own pixels are mapped, as the renderer's sprite drawing clips them.
TPlacement PlacementOf(const TTexturePart& part, const TTexturePage& page, const TPictureIO& picture) {
  // Example: a 64 x 64 picture whose part spans source 0..65 at pageX 10 is clipped to sourceRight
  // 64, so pageRight is 74. The max keeps right at or past left, so widths never go negative.
  TPlacement p;
  p.sourceLeft = part.srcX0;
  p.sourceTop = part.srcY0;
  p.sourceRight = std::max(part.srcX0, std::min(part.srcX1, picture.GetWidth()));
  p.sourceBottom = std::max(part.srcY0, std::min(part.srcY1, picture.GetHeight()));
  p.pageLeft = part.pageX;
  p.pageTop = part.pageY;
  p.pageRight = part.pageX + static_cast<float>(p.sourceRight - p.sourceLeft);
  p.pageBottom = part.pageY + static_cast<float>(p.sourceBottom - p.sourceTop);
  p.pageWidth = page.width;
  p.pageHeight = page.height;
  return p;
}

// regionU and regionV mark where the picture's pixel 0 would fall on the page, not the part's
// corner: pageLeft 10 and sourceLeft 2 on a 256-wide page give 8/256. regionOffsetY counts from
// the bottom, so a 64-high picture with sourceBottom 60 gets 4.
template <class TMesh>
void PrepareMesh(TMesh* mesh, const TPlacement& p, const TPictureIO& picture) {
  mesh->regionU = (p.pageLeft - static_cast<float>(p.sourceLeft)) / p.pageWidth;
  mesh->regionV = (p.pageTop - static_cast<float>(p.sourceTop)) / p.pageHeight;
  mesh->regionU2 = p.pageRight / p.pageWidth;
  mesh->regionV2 = p.pageBottom / p.pageHeight;
  mesh->regionRotate = 0;
  mesh->regionOffsetX = p.sourceLeft;
  mesh->regionOffsetY = picture.GetHeight() - p.sourceBottom;
  mesh->regionWidth = p.sourceRight - p.sourceLeft;
  mesh->regionHeight = p.sourceBottom - p.sourceTop;
  mesh->regionFullWidth = picture.GetWidth();
  mesh->regionFullHeight = picture.GetHeight();
  mesh->UpdateUVs();
}

// Texture coordinates and offsets of an attachment whose picture has just got its texture.
bool PrepareAttachment(spine::Attachment* attachment, const TPictureIO& picture) {
  const TTexturePart* part = nullptr;
  const TTexturePage* page = FirstPartPage(picture, part);
  if (!page) return false;
  const TPlacement p = PlacementOf(*part, *page, picture);
  switch (attachment->type) {
    case spine::ATTACHMENT_REGION: {
      auto* region = static_cast<spine::RegionAttachment*>(attachment);
      region->SetUVs(p.pageLeft / p.pageWidth, p.pageTop / p.pageHeight, p.pageRight / p.pageWidth,
                     p.pageBottom / p.pageHeight, 0);
      region->regionOffsetX = p.sourceLeft;
      region->regionOffsetY = picture.GetHeight() - p.sourceBottom;
      region->regionWidth = p.sourceRight - p.sourceLeft;
      region->regionHeight = p.sourceBottom - p.sourceTop;
      region->regionFullWidth = picture.GetWidth();
      region->regionFullHeight = picture.GetHeight();
      region->UpdateOffset();
      return true;
    }
    case spine::ATTACHMENT_MESH:
      PrepareMesh(static_cast<spine::MeshAttachment*>(attachment), p, picture);
      return true;
    case spine::ATTACHMENT_SKINNED_MESH:
      PrepareMesh(static_cast<spine::SkinnedMeshAttachment*>(attachment), p, picture);
      return true;
    default:
      return false;
  }
}

// CreateSpineAttachmentLoader registers this as the loader's dispose callback; Deinit runs first,
// then the destructor that pairs with the placement new there.
void DisposeSpineLoader(spine::AttachmentLoader* head) {
  auto* self = static_cast<SpineAttachmentLoader*>(head);
  spine::AttachmentLoader::Deinit(self);
  // The runtime frees the memory after this; the C++ members end here.
  self->~SpineAttachmentLoader();
}

// These host callbacks refuse file reads and ignore atlas pages, because pictures come from the
// attachment loader and not from atlas files.
char* ReadNoFile(const char*, int* length) {
  if (length) *length = 0;
  return nullptr;
}

void NoPageTexture(spine::AtlasPage*, const char*) {}
void NoPageTextureDispose(spine::AtlasPage*) {}

}  // namespace

// Example: base "res/", skin "red" and path "arm" give "res/red/arm.png". An empty skin drops its
// part, giving "res/arm.png", and with base and skin both empty the result is "arm.png".
std::wstring SpinePictureFileName(const std::wstring& baseDirectory, const std::wstring& skinDirectory,
                                  const std::wstring& path) {
  std::wstring out;
  AppendPathPart(out, baseDirectory);
  if (!skinDirectory.empty()) {
    if (!out.empty() && !IsSeparator(out.back())) out.push_back(L'/');
    AppendPathPart(out, skinDirectory);
  }
  if (!out.empty() && !IsSeparator(out.back())) out.push_back(L'/');
  AppendPathPart(out, path);
  out += L".png";
  return out;
}

// Bounding boxes get no picture. Each region or mesh gets a new TPictureIO, pushed onto the
// loader's pictures for the skeleton to delete later, and a null path counts as "". Any other kind
// records an error on the loader and returns null.
spine::Attachment* SpineCreateAttachment(spine::AttachmentLoader* head, spine::Skin*, int kind, const char* name,
                                         const char* path) {
  auto* self = static_cast<SpineAttachmentLoader*>(head);
  if (kind == spine::ATTACHMENT_BOUNDING_BOX) return spine::BoundingBoxAttachment::Create(name);
  if (kind != spine::ATTACHMENT_REGION && kind != spine::ATTACHMENT_MESH && kind != spine::ATTACHMENT_SKINNED_MESH) {
    self->SetUnknownTypeError(kind);
    return nullptr;
  }
  TSprite sprite;
  const std::wstring file = SpinePictureFileName(self->baseDirectory, self->skinDirectory, FromUtf8(path ? path : ""));
  sprite.SetPath(TUtf8String(file));
  auto* picture = new TPictureIO(sprite, false);
  self->pictures.push_back(picture);
  switch (kind) {
    case spine::ATTACHMENT_REGION: {
      spine::RegionAttachment* region = spine::RegionAttachment::Create(name);
      region->rendererObject = picture;
      region->path = SPINE_STRDUP(path);
      return region;
    }
    case spine::ATTACHMENT_MESH: {
      spine::MeshAttachment* mesh = spine::MeshAttachment::Create(name);
      mesh->rendererObject = picture;
      mesh->path = SPINE_STRDUP(path);
      return mesh;
    }
    default: {
      spine::SkinnedMeshAttachment* mesh = spine::SkinnedMeshAttachment::Create(name);
      mesh->rendererObject = picture;
      mesh->path = SPINE_STRDUP(path);
      return mesh;
    }
  }
}

// The C++ members are built with placement new in memory from spine::Calloc, and Init then wires
// in the dispose and create callbacks; the result is null when the allocation fails.
SpineAttachmentLoader* CreateSpineAttachmentLoader() {
  void* memory = spine::Calloc(1, sizeof(SpineAttachmentLoader), __FILE__, __LINE__);
  if (!memory) return nullptr;
  auto* self = new (memory) SpineAttachmentLoader();
  spine::AttachmentLoader::Init(self, DisposeSpineLoader, SpineCreateAttachment);
  return self;
}

// Runs at the start of every SpineSkeleton constructor, before any parsing.
void InstallSpineHostCallbacks() { spine::SetHostCallbacks(NoPageTexture, NoPageTextureDispose, ReadNoFile); }

// baseDirectory gets a trailing separator from JoinPath(directory, ""), so "res/hero" becomes
// "res/hero/"; an empty directory stays empty.
SpineSkeleton::SpineSkeleton(const std::wstring& directory, const char* text) {
  InstallSpineHostCallbacks();
  timeScale = 1.0f;
  lastAppliedSlot = 0;
  attachmentLoader = CreateSpineAttachmentLoader();
  if (attachmentLoader) attachmentLoader->baseDirectory = directory.empty() ? std::wstring() : JoinPath(directory, L"");

  if (!text) text = "";
  rapidjson::Document document;
  // Text that fails to parse, or that is not an object, counts as no multiplexer and goes whole to
  // AddSkeletonFile.
  document.Parse<rapidjson::kParseIterativeFlag>(text);
  bool multiplexer = false;
  if (!document.HasParseError() && document.IsObject()) {
    const auto it = document.FindMember("multiplexer");
    multiplexer = it != document.MemberEnd() && !it->value.IsNull();
  }
  if (multiplexer)
    ReadMultiplexer(directory, &document);
  else
    AddSkeletonFile(text);

  // The first loaded skeleton becomes current, and its data backs every animation state that
  // SetAnimation makes later; when nothing loaded, both fields are left untouched.
  if (!skeletons.empty()) {
    currentSkeleton = skeletons[0];
    firstData = skeletonDatas[0];
  }
  spine::Bone::SetYDown(1);
  // One buffer of kVertexBufferFloats floats receives the world vertices of every attachment in
  // Draw; the destructor frees it with SPINE_FREE.
  vertexBuffer = static_cast<float*>(spine::Calloc(kVertexBufferFloats, sizeof(float), __FILE__, __LINE__));
}

// skinNames comes from the top-level "skins" array, with "" for non-string entries. Each "files"
// entry names a skeleton file that is read relative to directory; an entry with no name is logged
// and skipped, and an unreadable file is skipped without a log here. A file's own "skins" list
// maps skin names to "dir" folders in a row parallel to skinNames, and names not in skinNames are
// ignored.
void SpineSkeleton::ReadMultiplexer(const std::wstring& directory, const void* documentPointer) {
  const auto& document = *static_cast<const rapidjson::Document*>(documentPointer);
  if (const rapidjson::Value* skins = ArrayMember(document, "skins")) {
    for (const rapidjson::Value& skin : skins->GetArray())
      skinNames.push_back(skin.IsString() ? std::string(skin.GetString(), skin.GetStringLength()) : std::string());
  }
  const rapidjson::Value* files = ArrayMember(document, "files");
  if (!files) return;
  int index = 0;
  for (const rapidjson::Value& entry : files->GetArray()) {
    const int entryIndex = index++;
    const std::string name = StringMember(entry, "name");
    if (name.empty()) {
      KES_LOG_WARNING("Entry %d of the multiplexer in '%s' names no skeleton file", entryIndex, directory);
      continue;
    }
    std::string fileText;
    if (!ReadTextFile(JoinPath(directory, FromUtf8(name)), fileText)) continue;

    std::vector<std::string> folders(skinNames.size());
    if (const rapidjson::Value* fileSkins = ArrayMember(entry, "skins")) {
      for (const rapidjson::Value& fileSkin : fileSkins->GetArray()) {
        const std::string skinName = StringMember(fileSkin, "name");
        const auto found = std::find(skinNames.begin(), skinNames.end(), skinName);
        if (found != skinNames.end())
          folders[static_cast<size_t>(found - skinNames.begin())] = StringMember(fileSkin, "dir");
      }
    }
    // Only the first skin's folder holds the pictures; the others are kept, unused.
    if (!skinNames.empty() && attachmentLoader) attachmentLoader->skinDirectory = FromUtf8(folders[0]);
    skinDirectories.push_back(std::move(folders));
    // The loader's skinDirectory must be set before this call, because SpineCreateAttachment reads
    // it while this file's attachments are created.
    AddSkeletonFile(fileText.c_str());
  }
}

// Records how many pictures the loader held, so a failed read deletes exactly the pictures it
// added. skeletons and skeletonDatas grow together and only on success, so one index addresses
// both; this is the skeleton part of the animation ids.
void SpineSkeleton::AddSkeletonFile(const char* text) {
  if (!attachmentLoader) return;
  const size_t firstPicture = attachmentLoader->pictures.size();
  spine::SkeletonJson* json = spine::SkeletonJson::Create(attachmentLoader);
  if (!json) return;
  json->scale = 1.0f;
  spine::SkeletonData* data = json->ReadSkeletonData(text);
  if (!data) {
    std::printf("Error: %s\n", json->error ? json->error : "");
    std::fflush(stdout);
    spine::SkeletonJson::Dispose(json);
    // The reader disposed the attachments it made; their pictures go with them.
    for (size_t i = firstPicture; i < attachmentLoader->pictures.size(); ++i) delete attachmentLoader->pictures[i];
    attachmentLoader->pictures.resize(firstPicture);
    return;
  }
  skeletonDatas.push_back(data);
  spine::SkeletonJson::Dispose(json);

  // Each skeleton starts unflipped at the origin, with slots reset and its world transform
  // computed once.
  spine::Skeleton* skeleton = spine::Skeleton::Create(data);
  skeleton->flipX = skeleton->flipY = 0;
  skeleton->ResetSlots();
  skeleton->x = skeleton->y = 0.0f;
  skeleton->UpdateWorld();
  skeletons.push_back(skeleton);
}

// Pictures are moved out of the loader first: disposing the loader runs its destructor, and the
// swapped vector keeps the pointers so they can be deleted afterwards. Animation states and their
// data are disposed in pairs by index, as SetAnimation pushes them together, and skeletons go
// before the data they were created from.
SpineSkeleton::~SpineSkeleton() {
  std::vector<TPictureIO*> pictures;
  if (attachmentLoader) {
    pictures.swap(attachmentLoader->pictures);
    spine::AttachmentLoader::Dispose(attachmentLoader);
    attachmentLoader = nullptr;
  }
  SPINE_FREE(vertexBuffer);
  vertexBuffer = nullptr;
  for (size_t i = 0; i < animationStates.size(); ++i) {
    spine::AnimationState::Dispose(animationStates[i]);
    spine::AnimationStateData::Dispose(animationStateDatas[i]);
  }
  for (TPictureIO* picture : pictures) delete picture;
  for (spine::Skeleton* skeleton : skeletons) spine::Skeleton::Dispose(skeleton);
  for (spine::SkeletonData* data : skeletonDatas) spine::SkeletonData::Dispose(data);
}

// An id packs the skeleton index times 1000 plus the animation index, as ListAnimations builds
// them: 2005 means skeleton 2, animation 5. Division truncates toward zero, so -5 gives skeleton 0
// and animation -5, which the second check rejects. currentSkeleton switches even when the
// animation index is then rejected. Each successful call appends a slot and returns its index, and
// slots are never removed.
int SpineSkeleton::SetAnimation(int id, bool loop) {
  if (!currentSkeleton) return -1;
  const int skeletonIndex = id / 1000;
  const int animationIndex = id % 1000;
  if (skeletonIndex < 0 || skeletonIndex >= static_cast<int>(skeletons.size())) {
    KES_LOG_ERROR("Id %d is not in multiplexer", skeletonIndex);
    return -1;
  }
  currentSkeleton = skeletons[static_cast<size_t>(skeletonIndex)];
  const spine::SkeletonData* data = currentSkeleton->data;
  if (animationIndex < 0 || animationIndex >= data->animationsCount) {
    KES_LOG_ERROR("Animation %d is not in spine file", animationIndex);
    return -1;
  }
  const int slot = GetSlotCount();
  spine::AnimationStateData* stateData = spine::AnimationStateData::Create(firstData);
  spine::AnimationState* state = spine::AnimationState::Create(stateData);
  // The four per-slot vectors grow together, so one slot index addresses each of them.
  slotTimes.push_back(0.0f);
  animationStateDatas.push_back(stateData);
  animationStates.push_back(state);
  slotSkeletons.push_back(skeletonIndex);

  currentSkeleton->ResetSlots();
  state->SetAnimation(0, data->animations[animationIndex], loop ? 1 : 0);
  slotTimes[static_cast<size_t>(slot)] = 0.0f;
  return slot;
}

// Only currentSkeleton's animations are searched, by exact name. The index found is passed as an
// id with no skeleton part, so SetAnimation reads it as animation i of skeleton 0. Returns -1 when
// no name matches.
int SpineSkeleton::SetAnimationByName(const std::string& name, bool loop) {
  if (!currentSkeleton) return -1;
  const spine::SkeletonData* data = currentSkeleton->data;
  for (int i = 0; i < data->animationsCount; ++i)
    if (name == data->animations[i]->name) return SetAnimation(i, loop);
  return -1;
}

void SpineSkeleton::SetAnimationTime(int slot, float seconds) {
  if (slot < 0 || slot >= GetSlotCount()) return;
  const size_t s = static_cast<size_t>(slot);
  currentSkeleton = skeletons[static_cast<size_t>(slotSkeletons[s])];
  // Only a change of slot resets the skeleton's slots; repeated calls on one slot build on what
  // its last Apply left.
  if (slot != lastAppliedSlot) {
    currentSkeleton->ResetSlots();
    lastAppliedSlot = slot;
  }
  const float delta = seconds - slotTimes[s];
  slotTimes[s] += delta;
  currentSkeleton->time = slotTimes[s];
  animationStates[s]->Update(delta * timeScale);
  animationStates[s]->Apply(currentSkeleton);
}

float SpineSkeleton::GetAnimationTime(int slot) const {
  if (slot < 0 || slot >= GetSlotCount()) return 0.0f;
  return slotTimes[static_cast<size_t>(slot)];
}

// Reports the animation on track 0 of the slot's state. A bad slot or an empty track gives 0.001,
// where the lookup by index below gives 0.
float SpineSkeleton::GetAnimationDuration(int slot) const {
  constexpr float kNoDuration = 0.001f;
  if (!currentSkeleton || slot < 0 || slot >= GetSlotCount()) return kNoDuration;
  const spine::AnimationState* state = animationStates[static_cast<size_t>(slot)];
  if (state->tracksCount <= 0) return kNoDuration;
  const spine::TrackEntry* entry = state->tracks[0];
  if (!entry || !entry->animation) return kNoDuration;
  return entry->animation->duration;
}

float SpineSkeleton::GetAnimationDurationByIndex(int index) const {
  if (!currentSkeleton || index < 0 || index >= currentSkeleton->data->animationsCount) return 0.0f;
  return currentSkeleton->data->animations[index]->duration;
}

// Lists the animations of every loaded skeleton, not only the current one, with ids s x 1000 + a
// that SetAnimation decodes; a missing name becomes "".
std::vector<std::pair<int, std::string>> SpineSkeleton::ListAnimations() const {
  std::vector<std::pair<int, std::string>> list;
  if (!currentSkeleton) return list;
  for (size_t s = 0; s < skeletonDatas.size(); ++s) {
    const spine::SkeletonData* data = skeletonDatas[s];
    for (int a = 0; a < data->animationsCount; ++a)
      list.emplace_back(static_cast<int>(s) * 1000 + a, data->animations[a]->name ? data->animations[a]->name : "");
  }
  return list;
}

// A valid slot switches currentSkeleton to the skeleton that slot animates, while a non-negative
// slot past the end draws the current skeleton as it is. UpdateWorld runs on every call, after
// whatever SetAnimationTime applied.
void SpineSkeleton::Draw(int slot) {
  if (slot < 0) return;
  if (slot < GetSlotCount()) currentSkeleton = skeletons[static_cast<size_t>(slotSkeletons[static_cast<size_t>(slot)])];
  if (!currentSkeleton || !vertexBuffer) return;
  // Draws only through the GL renderer; any other graphics interface draws nothing.
  auto* renderer = dynamic_cast<TGraphicsOGL*>(GetGraphicsInterface());
  if (!renderer) return;

  spine::Skeleton* skeleton = currentSkeleton;
  skeleton->UpdateWorld();
  GLShader& program = renderer->SpriteProgram();
  for (int i = 0; i < skeleton->slotsCount; ++i) {
    spine::Slot* slotItem = skeleton->drawOrder[i];
    spine::Attachment* attachment = slotItem ? slotItem->attachment : nullptr;
    if (!attachment) continue;
    const int kind = attachment->type;
    if (kind != spine::ATTACHMENT_REGION && kind != spine::ATTACHMENT_MESH && kind != spine::ATTACHMENT_SKINNED_MESH)
      continue;
    TPictureIO* picture = PictureOf(attachment);
    if (!picture) continue;
    // A picture without a texture sprite has not been loaded yet. This first pass loads it, may
    // reload it untrimmed, and fits the attachment's UVs once; later draws go straight to the page
    // lookup.
    if (!picture->GetTextureSprite()) {
      if (!picture->EnsureLoaded(false)) continue;
      if (!HasOnlyTransparentTrim(*picture)) {
        // A uniform opaque border is cut from the texture and painted by the renderer's sprite
        // drawing, which a textured attachment cannot do: such a picture is placed whole.
        picture->Release();
        picture->SetUntrimmed(true);
        if (!picture->EnsureLoaded(false)) continue;
      }
      // A failed fit is not retried, since the picture now has its sprite; for these kinds it
      // fails only without a usable page, and the lookup below then skips the attachment the same
      // way.
      if (!PrepareAttachment(attachment, *picture)) continue;
    }
    const TTexturePart* part = nullptr;
    const TTexturePage* page = FirstPartPage(*picture, part);
    if (!page) continue;

    // The one vertex buffer bounds what a mesh may hold.
    int floats = 8;
    const float* uvs = nullptr;
    const int* triangles = nullptr;
    int trianglesCount = 0;
    // A region always fills 8 floats, its four corners as x,y pairs; a mesh takes its float count
    // from the attachment after a check that it fits kVertexBufferFloats.
    if (kind == spine::ATTACHMENT_REGION) {
      auto* region = static_cast<spine::RegionAttachment*>(attachment);
      region->ComputeWorldVertices(slotItem->bone, vertexBuffer);
      uvs = region->uvs;
    } else if (kind == spine::ATTACHMENT_MESH) {
      auto* mesh = static_cast<spine::MeshAttachment*>(attachment);
      if (mesh->verticesCount > kVertexBufferFloats || !mesh->uvs) continue;
      mesh->ComputeWorldVertices(slotItem, vertexBuffer);
      // verticesCount is a float count here, so the vertex count below is half of it.
      floats = mesh->verticesCount;
      uvs = mesh->uvs;
      triangles = mesh->triangles;
      trianglesCount = mesh->trianglesCount;
    } else {
      auto* mesh = static_cast<spine::SkinnedMeshAttachment*>(attachment);
      if (mesh->uvsCount > kVertexBufferFloats || !mesh->uvs) continue;
      mesh->ComputeWorldVertices(slotItem, vertexBuffer);
      floats = mesh->uvsCount;
      uvs = mesh->uvs;
      triangles = mesh->triangles;
      trianglesCount = mesh->trianglesCount;
    }

    // Texture, program and colour are set again for every attachment, because each may use a
    // different page.
    glBindTexture(GL_TEXTURE_2D, page->texture->name);
    renderer->SetBoundTexture(-1);
    program.Use();
    // Each channel is skeleton times slot: alpha 0.5 on both gives 0.25.
    program.SetUniform4f("color", skeleton->r * slotItem->r, skeleton->g * slotItem->g, skeleton->b * slotItem->b,
                         skeleton->a * slotItem->a);
    const int position = program.GetAttrib("position"), uv = program.GetAttrib("uv");
    // A program that lacks either attribute skips the attachment, after texture and colour are
    // already set.
    if (position < 0 || uv < 0) continue;
    renderer->SetVertexAttribCount(std::max(position, uv) + 1);
    // Client-side arrays: no buffer object may stay bound.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Stride 0: both arrays are tightly packed x,y pairs read straight from client memory.
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE, 0, vertexBuffer);
    glVertexAttribPointer(static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 0, uvs);
    if (kind == spine::ATTACHMENT_REGION) {
      // The four corners in order form a fan of two triangles.
      glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    } else {
      const int vertexCount = floats / 2;
      m_indices.clear();
      for (int t = 0; t < trianglesCount; ++t) {
        const int index = triangles[t];
        // An index outside the vertex count is drawn as vertex 0, and each index is narrowed to 16
        // bits to match GL_UNSIGNED_SHORT; m_indices is cleared, not rebuilt, so its capacity
        // carries across attachments.
        m_indices.push_back(static_cast<uint16_t>(index >= 0 && index < vertexCount ? index : 0));
      }
      if (!m_indices.empty())
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_indices.size()), GL_UNSIGNED_SHORT, m_indices.data());
    }
  }
}

// A function-local static: one cache per process, created on the first call.
TSpineSkeletonCache& GetSpineSkeletonCache() {
  static TSpineSkeletonCache cache;
  return cache;
}

// The first acquire stores useCount 0 and each cache hit adds 1, so useCount is the number of
// acquires minus one. Example: two acquires leave 1, and the second release takes it to -1 and
// deletes the skeleton. An unreadable file returns null and caches nothing. Keys compare as exact
// strings, so two spellings of one path load the file twice.
SpineSkeleton* AcquireSpineSkeleton(TSpineSkeletonCache& cache, const std::wstring& path) {
  const auto it = cache.find(path);
  if (it != cache.end()) {
    ++it->second->useCount;
    return it->second;
  }
  std::string text;
  if (!ReadTextFile(path, text)) return nullptr;
  auto* skeleton = new SpineSkeleton(DirectoryOf(path), text.c_str());
  skeleton->useCount = 0;
  cache.emplace(path, skeleton);
  return skeleton;
}

// The search is by pointer, so a skeleton that is not in the cache is left alone. The entry is
// erased before the object is deleted, and the loop returns right after, so the erased iterator is
// never advanced.
void ReleaseSpineSkeleton(TSpineSkeletonCache& cache, SpineSkeleton* skeleton) {
  if (!skeleton) return;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->second != skeleton) continue;
    if (--skeleton->useCount < 0) {
      cache.erase(it);
      delete skeleton;
    }
    return;
  }
}
