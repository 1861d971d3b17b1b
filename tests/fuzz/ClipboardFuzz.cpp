// Fuzz target for the project clipboard: any clipboard text is read and pasted under a scene and
// under the game's scene list of a small project, and the first pasted tree is deleted and
// restored again. The answer is false or a consistent project, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "kstables/KestruneClipboard.h"
#include "kstables/KestruneGame.h"
#include "tests/support/SampleProject.h"

namespace {

// A scene with an object that owns two animations and links one of them, and a second scene.
void FillScenes(TKestruneGame& db, TKesObjRef& hall, TKesObjRef& yard) {
  hall = db.CreateObject(eScenes, db.GetGameObject(), TGameXML::GameSceneLinks);
  yard = db.CreateObject(eScenes, db.GetGameObject(), TGameXML::GameSceneLinks);
  TKesObjRef lamp = db.CreateObject(eObjects, hall, TGameXML::SceneObjects);
  TKesObjRef off = db.CreateObject(eAnimations, lamp, TGameXML::ObjectAnimations);
  db.CreateObject(eAnimations, lamp, TGameXML::ObjectAnimations);
  lamp.AddLink(TGameXML::ObjectAnimation, off, TLinkNotify::kQuiet);
  lamp.AddLink(TGameXML::ObjectSnoopAnimation, off, TLinkNotify::kQuiet);
}

}  // namespace

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  TKestruneGame db;
  TKesObjRef hall, yard;
  FillScenes(db, hall, yard);
  std::string first;
  for (TObjectVector selection : {TObjectVector{hall.GetObject()}, TObjectVector{yard.GetObject(), hall.GetObject()}}) {
    TKestruneClipboard clipboard;
    clipboard.AddObjects(selection);
    const std::string text = ToUtf8(clipboard.SaveToString());
    if (first.empty()) first = text;
    seeds.emplace_back(text.begin(), text.end());
  }
  // The refusals: an end tag that closes another element, a text of a newer data version.
  std::string wrongEnd = first;
  if (const size_t end = wrongEnd.find("</"); end != std::string::npos) {
    const size_t close = wrongEnd.find('>', end);
    if (close != std::string::npos) wrongEnd.replace(end + 2, close - end - 2, "Nope");
  }
  seeds.emplace_back(wrongEnd.begin(), wrongEnd.end());
  std::string newer = first;
  if (const size_t at = newer.find("version=\"178\""); at != std::string::npos)
    newer.replace(at, 13, "version=\"999999\"");
  seeds.emplace_back(newer.begin(), newer.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    SetLogLevel(kLogFatal);  // every refusal is logged; keep the run quiet and fast
    return true;
  }();
  (void)quiet;
  TKestruneGame target;
  TKesObjRef hall, yard;
  FillScenes(target, hall, yard);

  TKestruneClipboard clipboard;
  if (!clipboard.ReadFromText(FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)))) return 0;
  TObjectVector pasted;
  clipboard.PasteInto(target, yard, TGameXML::SceneObjects, pasted);
  clipboard.PasteInto(target, target.GetGameObject(), TGameXML::GameSceneLinks, pasted);
  if (!pasted.empty() && !pasted[0]->IsInvalid()) {
    const TObjectId id = pasted[0]->GetId();
    TKestruneClipboard deleted;
    deleted.PushDeleted(pasted[0]);
    TKesObjRef doomed(pasted[0]);
    doomed.DeleteObject();
    if (target.FindObjectById(id)) std::abort();  // deleted objects are gone
    if (deleted.RestoreDeleted(target, id).IsInvalid()) std::abort();  // and back again
  }
  ReleaseObjectVector(pasted);
  if (TouchEverything(target) <= 0) std::abort();
  return 0;
}
