// The process-wide model cache: one Model per model file path, shared by every animation of the
// game that shows it through a use-counted ModelAnimation. A model lives from its first
// LoadCachedModel until its last animation is released or the cache is freed. Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "datastruct/KesObjRef.h"

class Model;
class ModelAnimation;

using TModelCache = std::unordered_map<std::wstring, Model*>;

// The cache, created on first use.
TModelCache& GetModelCache();
bool HasCachedModel(const std::wstring& path);
// The cached model of the path (the data object is then not looked at), else a newly imported one
// that is entered under the path; null, with nothing cached, when the import fails.
Model* LoadCachedModel(const std::wstring& path, const TKesObjRef& dataObject = TKesObjRef());
// Reads the meshes, targets, textures and programs of a cached model that is not read yet; true
// when that read succeeded. A failed read removes a model nobody holds; a model that animations
// still hold stays cached and unread (drawing nothing, not read again) until its last release.
bool ReadCachedModel(const std::wstring& path);
// The shared animation of that index of the cached model (use counts raised); null when the path
// is not cached.
ModelAnimation* CreateModelAnimation(const std::wstring& path, int animationIndex);
// Takes one use from the animation and its model; the last use of the model removes and deletes it.
void ReleaseModelAnimation(ModelAnimation* animation);
// Deletes every cached model (and with them their animations) and the cache itself.
void FreeModelCache();
// Deletes the model of the path and forgets it (nothing when not cached).
void RemoveCachedModel(const std::wstring& path);

// For tools (the player does not call them): one more or one less holder of the model of a path
// (the model removed at 0), and one less holder of every cached model.
void RetainCachedModel(const std::wstring& path);
void ReleaseCachedModel(const std::wstring& path);
void ReleaseAllCachedModels();

// A texture file next to a model: backslashes become slashes in both; when the model path had a
// backslash, the model's folder (up to and including its last slash) followed by the texture
// name, else the texture name alone.
std::wstring GetModelTexturePath(const std::wstring& modelPath, const std::string& textureName);
// Each item in single quotes, separated by ",", then every doubled backslash made single.
std::wstring QuoteModelList(const std::vector<std::string>& items);
