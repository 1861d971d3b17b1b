/*
 * Keeps one owned Model pointer per path in a lazily created global map. The functions below look
 * models up, create them through Model::Load, and delete them through RemoveModel once a use count
 * or the release of the last animation reaches 0.
 */
#include "modellib/ModelCache.h"

#include <memory>

#include "baselib/StringConv.h"
#include "modellib/Model.h"
#include "modellib/ModelAnimation.h"

namespace {

std::unique_ptr<TModelCache> g_cache;

Model* FindModel(const std::wstring& path) {
  if (!g_cache) return nullptr;
  auto it = g_cache->find(path);
  return it == g_cache->end() ? nullptr : it->second;
}

// Forgets the model of the path when it is that model, then deletes the model.
void RemoveModel(const std::wstring& path, Model* model) {
  if (g_cache) {
    auto it = g_cache->find(path);
    // The entry is erased only while it still holds this model, so a path now mapped to another
    // model keeps it; the model is deleted either way.
    if (it != g_cache->end() && it->second == model) g_cache->erase(it);
  }
  delete model;
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement that contains the searched text
  // is not replaced again.
  for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

TModelCache& GetModelCache() {
  if (!g_cache) g_cache = std::make_unique<TModelCache>();
  return *g_cache;
}

bool HasCachedModel(const std::wstring& path) { return FindModel(path) != nullptr; }

Model* LoadCachedModel(const std::wstring& path, const TKesObjRef& dataObject) {
  if (Model* cached = FindModel(path)) return cached;
  auto model = std::make_unique<Model>();
  // On a failed load the unique_ptr deletes the model and nothing is entered.
  if (!model->Load(path, dataObject.GetObject())) return nullptr;
  Model* entered = model.release();
  GetModelCache()[path] = entered;
  return entered;
}

bool ReadCachedModel(const std::wstring& path) {
  Model* model = FindModel(path);
  // A model that is already read, or whose read failed, is not read again; false then.
  if (!model || model->IsRead() || model->HasReadFailed()) return false;
  if (model->Read()) return true;
  // Animations handed out for it still point at the model: it stays until their last release.
  if (model->GetUseCount() <= 0) RemoveModel(path, model);
  return false;
}

ModelAnimation* CreateModelAnimation(const std::wstring& path, int animationIndex) {
  Model* model = FindModel(path);
  return model ? model->CreateAnimation(animationIndex) : nullptr;
}

void ReleaseModelAnimation(ModelAnimation* animation) {
  if (!animation || !animation->GetModel()) return;
  Model* model = animation->GetModel();
  const std::wstring fileName = animation->GetFileName();
  // The name is copied before the release so it no longer depends on the animation afterwards; a
  // remaining count of 0 removes the model under that name.
  if (model->ReleaseAnimation(animation) == 0) RemoveModel(fileName, model);
}

void FreeModelCache() {
  if (!g_cache) return;
  // The global is emptied first, so lookups made while the models are deleted find no cache.
  std::unique_ptr<TModelCache> cache = std::move(g_cache);
  for (auto& entry : *cache) delete entry.second;
}

void RemoveCachedModel(const std::wstring& path) {
  if (Model* model = FindModel(path)) RemoveModel(path, model);
}

void RetainCachedModel(const std::wstring& path) {
  if (Model* model = FindModel(path)) model->AddRef();
}

void ReleaseCachedModel(const std::wstring& path) {
  Model* model = FindModel(path);
  if (model && model->Release() <= 0) RemoveModel(path, model);
}

void ReleaseAllCachedModels() {
  if (!g_cache) return;
  for (auto it = g_cache->begin(); it != g_cache->end();) {
    Model* model = it->second;
    if (model->Release() <= 0) {
      it = g_cache->erase(it);
      delete model;
    } else {
      ++it;
    }
  }
}

std::wstring GetModelTexturePath(const std::wstring& modelPath, const std::string& textureName) {
  std::wstring model = modelPath;
  std::wstring texture = FromUtf8(textureName);
  const bool hadBackslash = model.find(L'\\') != std::wstring::npos;
  ReplaceAll(model, L"\\", L"/");
  ReplaceAll(texture, L"\\", L"/");
  // Example: model a\dir\m.x with texture t.png gives a/dir/t.png, while model m.x gives t.png
  // alone.
  if (!hadBackslash) return texture;
  return model.substr(0, model.rfind(L'/') + 1) + texture;
}

std::wstring QuoteModelList(const std::vector<std::string>& items) {
  std::wstring out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += L",";
    out += L"'" + FromUtf8(items[i]) + L"'";
  }
  // Runs on the joined text, quotes included: items x and y give 'x','y'.
  ReplaceAll(out, L"\\\\", L"\\");
  return out;
}
