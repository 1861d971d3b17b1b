// kestool skeleton: drives the skeletal animation runtime from the command line.
//
//   kestool skeleton SKELETON.json [--atlas FILE.atlas] STEP...   (no STEP words: one step per line on stdin)
//   kestool skeleton --atlas-dump FILE.atlas
//
// The skeleton is read at scale 1, through the atlas attachment loader when --atlas is given, else
// through a loader that makes every attachment kind without a texture region; such a region is then
// taken as an untrimmed picture of its own size and a mesh as covering its whole texture, as the
// player does when it draws them. One skeleton, one animation-state data and one animation state
// (whose listener records its notifications) are made, the steps run, UpdateWorld runs once and
// everything is printed, grouped in this order:
//   NAME a b c d worldX worldY              per bone (a=m00 b=m01 c=m10 d=m11)
//   event NAME INT FLOAT STRING             per fired event (anim steps and the listener)
//   draworder SLOT ...
//   slot SLOT ATTACHMENT x1 y1 ...          per slot: its attachment's own name and world vertices
//   note start|end|complete TRACK ANIMATION [LOOPCOUNT]
//   result N                                per attach/skin step
//   probe TRACK CURRENT PREVIOUS NEXT time lastTime mixTime mixDuration next.delay
//   uvs SKIN SLOT ENTRY u1 v1 ...
// Numbers have six decimals; "-" stands for null. When reading fails only "error TEXT" is printed.
//
// Steps: ydown N | flip X Y | position X Y | reset | reset-bones | reset-slots | attach SLOT NAME |
// skin NAME | anim NAME LASTTIME TIME loop|once [ALPHA] | mix FROM TO DURATION |
// set TRACK NAME loop|once | add TRACK NAME loop|once DELAY | update DT | apply | probe TRACK |
// uvs SKIN SLOT ENTRY     ("-" as a slot attachment or skin name means none)
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Animation.h"
#include "ext/platforms/shared/spine/AnimationState.h"
#include "ext/platforms/shared/spine/AnimationStateData.h"
#include "ext/platforms/shared/spine/Atlas.h"
#include "ext/platforms/shared/spine/AtlasAttachmentLoader.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/AttachmentLoader.h"
#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SkeletonJson.h"
#include "ext/platforms/shared/spine/Skin.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/SlotData.h"
#include "ext/platforms/shared/spine/extension.h"
#include "tools/kestool/Tool.h"

namespace {

using namespace spine;

// Prints six decimals. Adding 0.0 turns a negative zero into +0, and the string check catches
// small negatives that round away: -0.0000004 would otherwise print "-0.000000" and now prints
// "0.000000".
std::string Num(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value) + 0.0);
  std::string s = text;
  if (s == "-0.000000") s = "0.000000";
  return s;
}

// Null C strings print as "-", the output's sign for null.
std::string Name(const char* text) { return text ? text : "-"; }

// Makes every attachment kind without a texture region.
Attachment* CreatePlainAttachment(AttachmentLoader* loader, Skin*, int type, const char* name, const char*) {
  // The four known kinds are created bare, with no texture region looked up. Any other type is
  // reported to the loader as unknown and gives no attachment.
  switch (type) {
    case ATTACHMENT_REGION:
      return RegionAttachment::Create(name);
    case ATTACHMENT_BOUNDING_BOX:
      return BoundingBoxAttachment::Create(name);
    case ATTACHMENT_MESH:
      return MeshAttachment::Create(name);
    case ATTACHMENT_SKINNED_MESH:
      return SkinnedMeshAttachment::Create(name);
    default:
      loader->SetUnknownTypeError(type);
      return nullptr;
  }
}

// Regions as untrimmed pictures of their own size, meshes over their whole texture.
void PrepareWithoutAtlas(SkeletonData* data) {
  // Walks every entry of every skin. Only region, mesh and skinned-mesh attachments are touched;
  // bounding boxes need no texture coordinates.
  for (int s = 0; s < data->skinsCount; ++s) {
    for (SkinEntry* entry = data->skins[s]->entries; entry; entry = entry->next) {
      Attachment* attachment = entry->attachment;
      if (attachment->type == ATTACHMENT_REGION) {
        auto* region = static_cast<RegionAttachment*>(attachment);
        // A packed size equal to the full size: the corners span the attachment's own size.
        region->regionWidth = region->regionFullWidth = 1;
        region->regionHeight = region->regionFullHeight = 1;
        // The UVs span the whole unit square, unrotated. UpdateOffset then computes the corner
        // offsets from the sizes just set.
        region->SetUVs(0, 0, 1, 1, 0);
        region->UpdateOffset();
      } else if (attachment->type == ATTACHMENT_MESH) {
        auto* mesh = static_cast<MeshAttachment*>(attachment);
        // With the far corner of the region at 1,1, UpdateUVs spreads the mesh's region UVs over
        // the whole texture.
        mesh->regionU2 = mesh->regionV2 = 1;
        mesh->UpdateUVs();
      } else if (attachment->type == ATTACHMENT_SKINNED_MESH) {
        auto* mesh = static_cast<SkinnedMeshAttachment*>(attachment);
        mesh->regionU2 = mesh->regionV2 = 1;
        mesh->UpdateUVs();
      }
    }
  }
}

// from_chars takes no leading '+', so one is skipped first. The whole word must be used: "1.5x"
// fails, and so does a lone "+", which leaves an empty range. Words such as "inf" and "nan" parse,
// as from_chars accepts them.
bool ParseFloat(const std::string& word, float& value) {
  const char* begin = word.data();
  const char* end = begin + word.size();
  if (begin < end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

bool ParseIntWord(const std::string& word, int& value) {
  long long v;
  // The lower bound is written as -2147483647 - 1 because 2147483648 is not a valid int literal to
  // negate. Words outside the int range are rejected, not wrapped.
  if (!ParseToolInt(word, v) || v < -2147483647LL - 1 || v > 2147483647LL) return false;
  value = static_cast<int>(v);
  return true;
}

// Decides whether the word after an anim step's loop word is that step's alpha or the next step.
bool IsNumber(const std::string& word) {
  float f;
  return ParseFloat(word, f);
}

// Holds the runtime objects for one run, along with the output lines of each group. Steps and
// listener calls add lines in the order they happen, and printing then emits each group whole in
// the fixed order, whatever order the steps ran in.
struct TRun {
  SkeletonData* data = nullptr;
  Skeleton* skeleton = nullptr;
  AnimationStateData* stateData = nullptr;
  AnimationState* state = nullptr;
  // Reused by every anim step to collect that step's events.
  EventList fired{};
  std::vector<std::string> events, notes, results, probes, uvs;

  // Anim steps and the listener both record through this, so all events end up in one list in the
  // order they fired.
  void RecordEvent(const Event* e) {
    events.push_back("event " + Name(e->data->name) + " " + std::to_string(e->intValue) + " " + Num(e->floatValue) +
                     " " + Name(e->stringValue));
  }
};

void Listen(AnimationState* state, int track, int type, Event* event, int loopCount) {
  // userData is pointed at the TRun before any step runs, so every notification finds the run.
  auto* run = static_cast<TRun*>(state->userData);
  if (type == ANIMATION_EVENT) {
    // Event notifications go to the event list, not the notes, and leave no note line.
    if (event) run->RecordEvent(event);
    return;
  }
  const TrackEntry* entry = state->GetCurrent(track);
  const std::string animation = entry ? Name(entry->animation->name) : "-";
  // The type indexes this table directly, so the start, end and complete kinds are taken as 0, 1
  // and 2.
  static const char* const kinds[] = {"start", "end", "complete"};
  std::string line = std::string("note ") + kinds[type] + " " + std::to_string(track) + " " + animation;
  // Only complete notes carry the loop count.
  if (type == ANIMATION_COMPLETE) line += " " + std::to_string(loopCount);
  run->notes.push_back(line);
}

std::string AnimationName(const TrackEntry* entry) { return entry ? Name(entry->animation->name) : "-"; }

std::string Probe(const AnimationState* state, int track) {
  const TrackEntry* e = state->GetCurrent(track);
  std::string line = "probe " + std::to_string(track);
  // With no entry on the track, eight dashes fill the eight columns: three animation names, four
  // times and the next entry's delay.
  if (!e) return line + " - - - - - - - -";
  line += " " + AnimationName(e) + " " + AnimationName(e->previous) + " " + AnimationName(e->next);
  line += " " + Num(e->time) + " " + Num(e->lastTime) + " " + Num(e->mixTime) + " " + Num(e->mixDuration);
  line += " " + (e->next ? Num(e->next->delay) : std::string("-"));
  return line;
}

std::string Uvs(const SkeletonData* data, const std::string& skinName, const std::string& slotName,
                const std::string& entry) {
  std::string line = "uvs " + skinName + " " + slotName + " " + entry;
  const Skin* skin = data->FindSkin(skinName.c_str());
  // A missing skin or attachment prints a single "-" after the three names.
  const Attachment* a = skin ? skin->GetAttachment(data->FindSlotIndex(slotName.c_str()), entry.c_str()) : nullptr;
  if (!a) return line + " -";
  const float* values = nullptr;
  int count = 0;
  if (a->type == ATTACHMENT_REGION) {
    values = static_cast<const RegionAttachment*>(a)->uvs;
    // A region's UVs are four corners of u,v pairs, which makes 8 floats.
    count = 8;
  } else if (a->type == ATTACHMENT_MESH) {
    values = static_cast<const MeshAttachment*>(a)->uvs;
    // For a mesh, verticesCount is taken as the number of floats to print.
    count = static_cast<const MeshAttachment*>(a)->verticesCount;
  } else if (a->type == ATTACHMENT_SKINNED_MESH) {
    values = static_cast<const SkinnedMeshAttachment*>(a)->uvs;
    count = static_cast<const SkinnedMeshAttachment*>(a)->uvsCount;
  }
  // Any other attachment type, such as a bounding box, prints nothing after the names.
  for (int i = 0; i < count; ++i) line += " " + Num(values[i]);
  return line;
}

// Prints the slot's attachment in world space. Regions and bounding boxes are placed by the slot's
// bone, meshes by the slot itself.
std::string SlotLine(const Slot* slot) {
  std::string line = "slot " + Name(slot->data->name) + " ";
  const Attachment* a = slot->attachment;
  if (!a) return line + "-";
  line += Name(a->name);
  std::vector<float> out;
  switch (a->type) {
    case ATTACHMENT_REGION:
      out.resize(8);
      static_cast<const RegionAttachment*>(a)->ComputeWorldVertices(slot->bone, out.data());
      break;
    case ATTACHMENT_BOUNDING_BOX: {
      auto* box = static_cast<const BoundingBoxAttachment*>(a);
      out.resize(static_cast<size_t>(box->verticesCount));
      box->ComputeWorldVertices(slot->bone, out.data());
      break;
    }
    case ATTACHMENT_MESH: {
      auto* mesh = static_cast<const MeshAttachment*>(a);
      out.resize(static_cast<size_t>(mesh->verticesCount));
      mesh->ComputeWorldVertices(slot, out.data());
      break;
    }
    case ATTACHMENT_SKINNED_MESH: {
      auto* mesh = static_cast<const SkinnedMeshAttachment*>(a);
      int vertices = 0;
      // The bones array holds, for each vertex, a count followed by that many bone indices, so a
      // jump of count+1 reaches the next vertex. For example, {2, 0, 1, 1, 3} holds two vertices,
      // which gives 4 floats.
      for (int i = 0; i < mesh->bonesCount; i += mesh->bones[i] + 1) ++vertices;
      out.resize(static_cast<size_t>(vertices) * 2);
      mesh->ComputeWorldVertices(slot, out.data());
      break;
    }
    // An unknown attachment type prints its name with no vertices.
    default:
      break;
  }
  for (float v : out) line += " " + Num(v);
  return line;
}

bool ParseLoop(const std::string& word, int& loop) {
  if (word == "loop") loop = 1;
  else if (word == "once") loop = 0;
  else return false;
  return true;
}

// Runs the steps; false with a message on a malformed step.
bool RunSteps(TRun& run, const std::vector<std::string>& w, std::string& error) {
  size_t i = 0;
  // need(n) checks that n words follow the step word. At i=0, "flip 1" has size 2, and need(2)
  // fails because 2 < 2 is false.
  auto need = [&](size_t n) {
    if (i + n < w.size()) return true;
    error = "step '" + w[i] + "' needs " + std::to_string(n) + " value(s)";
    return false;
  };
  // The error names both the offending word and the step it belongs to, w[i].
  auto bad = [&](const std::string& word) {
    error = "bad value '" + word + "' in step '" + w[i] + "'";
    return false;
  };
  Skeleton* sk = run.skeleton;
  // Steps run in order, and the first malformed one stops the run with its error. Steps before it
  // have already changed the skeleton and state, but nothing is printed.
  while (i < w.size()) {
    const std::string& step = w[i];
    if (step == "ydown") {
      int v;
      if (!need(1)) return false;
      if (!ParseIntWord(w[i + 1], v)) return bad(w[i + 1]);
      // Y-down is set on Bone, not on this skeleton.
      Bone::SetYDown(v);
      i += 2;
    } else if (step == "flip" || step == "position") {
      if (!need(2)) return false;
      float a, b;
      if (!ParseFloat(w[i + 1], a)) return bad(w[i + 1]);
      if (!ParseFloat(w[i + 2], b)) return bad(w[i + 2]);
      if (step == "flip") {
        // Flip values parse as floats and are truncated, so "0.9" gives 0.
        sk->flipX = static_cast<int>(a);
        sk->flipY = static_cast<int>(b);
      } else {
        sk->x = a;
        sk->y = b;
      }
      i += 3;
    } else if (step == "reset") {
      sk->ResetToSetupPose();
      ++i;
    } else if (step == "reset-bones") {
      sk->ResetBones();
      ++i;
    } else if (step == "reset-slots") {
      sk->ResetSlots();
      ++i;
    } else if (step == "attach") {
      if (!need(2)) return false;
      // "-" as the attachment name passes null. The returned code goes to the result group in step
      // order.
      const int r = sk->SetAttachment(w[i + 1].c_str(), w[i + 2] == "-" ? nullptr : w[i + 2].c_str());
      run.results.push_back("result " + std::to_string(r));
      i += 3;
    } else if (step == "skin") {
      if (!need(1)) return false;
      const int r = sk->SetSkinByName(w[i + 1] == "-" ? nullptr : w[i + 1].c_str());
      run.results.push_back("result " + std::to_string(r));
      i += 2;
    } else if (step == "anim") {
      if (!need(4)) return false;
      const Animation* animation = run.data->FindAnimation(w[i + 1].c_str());
      if (!animation) {
        error = "no animation '" + w[i + 1] + "'";
        return false;
      }
      float lastTime, time, alpha = 1;
      int loop;
      if (!ParseFloat(w[i + 2], lastTime)) return bad(w[i + 2]);
      if (!ParseFloat(w[i + 3], time)) return bad(w[i + 3]);
      if (!ParseLoop(w[i + 4], loop)) return bad(w[i + 4]);
      // The alpha is optional. A fifth word counts as alpha only when it parses as a number;
      // otherwise it begins the next step. For "anim walk 0 0.5 loop 0.3 update 1", the alpha is
      // 0.3 and i advances by 6.
      const bool mixed = i + 5 < w.size() && IsNumber(w[i + 5]);
      if (mixed) ParseFloat(w[i + 5], alpha);
      // Cleared first so that only this step's events are recorded.
      run.fired.Clear();
      if (mixed)
        animation->Mix(sk, lastTime, time, loop, &run.fired, alpha);
      else
        animation->Apply(sk, lastTime, time, loop, &run.fired);
      for (int e = 0; e < run.fired.count; ++e) run.RecordEvent(run.fired.items[e]);
      i += mixed ? 6 : 5;
    } else if (step == "mix") {
      if (!need(3)) return false;
      float duration;
      if (!ParseFloat(w[i + 3], duration)) return bad(w[i + 3]);
      run.stateData->SetMixByName(w[i + 1].c_str(), w[i + 2].c_str(), duration);
      i += 4;
    } else if (step == "set" || step == "add") {
      const bool add = step == "add";
      if (!need(add ? 4 : 3)) return false;
      int track, loop;
      float delay = 0;
      // Tracks are limited to 0 through 1000 here; probe only checks that its track is an int.
      if (!ParseIntWord(w[i + 1], track) || track < 0 || track > 1000) return bad(w[i + 1]);
      if (!ParseLoop(w[i + 3], loop)) return bad(w[i + 3]);
      if (add && !ParseFloat(w[i + 4], delay)) return bad(w[i + 4]);
      if (add)
        run.state->AddAnimationByName(track, w[i + 2].c_str(), loop, delay);
      else
        run.state->SetAnimationByName(track, w[i + 2].c_str(), loop);
      i += add ? 5 : 4;
    } else if (step == "update") {
      if (!need(1)) return false;
      float dt;
      if (!ParseFloat(w[i + 1], dt)) return bad(w[i + 1]);
      // Start, end, complete and event notifications reach Listen during updates. The skeleton
      // pose changes only on apply.
      run.state->Update(dt);
      i += 2;
    } else if (step == "apply") {
      run.state->Apply(sk);
      ++i;
    } else if (step == "probe") {
      if (!need(1)) return false;
      int track;
      if (!ParseIntWord(w[i + 1], track)) return bad(w[i + 1]);
      run.probes.push_back(Probe(run.state, track));
      i += 2;
    } else if (step == "uvs") {
      if (!need(3)) return false;
      run.uvs.push_back(Uvs(run.data, w[i + 1], w[i + 2], w[i + 3]));
      i += 4;
    } else {
      error = "unknown step '" + step + "'";
      return false;
    }
  }
  return true;
}

// ok reflects only whether the file opened; the text is read whatever the outcome.
std::string ReadText(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Pages are numbered by their order in the atlas. Each region prints the number of its page, found
// by linear search, and that number equals the page count if the page is not in the list.
int AtlasDump(const std::string& path) {
  Atlas* atlas = Atlas::ReadFile(path.c_str(), nullptr);
  if (!atlas) {
    std::printf("error atlas\n");
    return 1;
  }
  std::vector<const AtlasPage*> pages;
  for (const AtlasPage* p = atlas->pages; p; p = p->next) {
    pages.push_back(p);
    std::printf("page %s %d %d %d %d %d %d %d\n", p->name, p->width, p->height, p->format, p->minFilter, p->magFilter,
                p->uWrap, p->vWrap);
  }
  for (const AtlasRegion* r = atlas->regions; r; r = r->next) {
    int pageIndex = 0;
    while (pageIndex < static_cast<int>(pages.size()) && pages[static_cast<size_t>(pageIndex)] != r->page) ++pageIndex;
    std::string line = "region " + std::string(r->name) + " " + std::to_string(pageIndex);
    for (int v : {r->x, r->y, r->width, r->height, r->rotate}) line += " " + std::to_string(v);
    for (float v : {r->uLeft, r->vTop, r->uRight, r->vBottom}) line += " " + Num(v);
    for (int v : {r->offsetX, r->offsetY, r->fullWidth, r->fullHeight, r->index}) line += " " + std::to_string(v);
    // Splits and pads are printed only when the region has them.
    if (r->splits)
      for (int k = 0; k < 4; ++k) line += (k ? " " : " splits ") + std::to_string(r->splits[k]);
    if (r->pads)
      for (int k = 0; k < 4; ++k) line += (k ? " " : " pads ") + std::to_string(r->pads[k]);
    std::printf("%s\n", line.c_str());
  }
  Atlas::Dispose(atlas);
  return 0;
}

}  // namespace

KESTOOL_COMMAND(SkeletonCommand, "skeleton", "SKELETON.json [--atlas FILE.atlas] STEP... | --atlas-dump FILE.atlas",
                "run a skeleton's animations and print its pose") {
  TToolArgs rest = args;
  std::string atlasPath;
  if (TakeOption(rest, "--atlas-dump", atlasPath)) return AtlasDump(atlasPath);
  const bool withAtlas = TakeOption(rest, "--atlas", atlasPath);
  if (rest.empty()) return ToolFail("skeleton needs a skeleton file (see kestool --help)");
  const std::string skeletonPath = rest[0];
  std::vector<std::string> steps(rest.begin() + 1, rest.end());
  // Steps come from stdin only when no step words were given and stdin is not a terminal. Words
  // are split on whitespace, so line breaks carry no meaning.
  if (steps.empty() && !isatty(STDIN_FILENO)) {
    std::string line;
    while (std::getline(std::cin, line)) {
      std::istringstream words(line);
      std::string word;
      while (words >> word) steps.push_back(word);
    }
  }

  bool ok = false;
  const std::string text = ReadText(skeletonPath, ok);
  if (!ok) return ToolFail("can't open " + skeletonPath);

  Atlas* atlas = nullptr;
  if (withAtlas) {
    atlas = Atlas::ReadFile(atlasPath.c_str(), nullptr);
    if (!atlas) {
      // A failed atlas prints the output's own error line, not a ToolFail message.
      std::printf("error atlas\n");
      return 1;
    }
  }
  AttachmentLoader* plainLoader = nullptr;
  SkeletonJson* json;
  if (atlas) {
    json = SkeletonJson::CreateWithAtlas(atlas);
  } else {
    // The plain loader is disposed only after the SkeletonJson that uses it.
    plainLoader = SPINE_NEW(AttachmentLoader);
    AttachmentLoader::Init(plainLoader, AttachmentLoader::Deinit, CreatePlainAttachment);
    json = SkeletonJson::Create(plainLoader);
  }
  json->scale = 1;
  SkeletonData* data = json->ReadSkeletonData(text.c_str());
  int rc = 0;
  if (!data) {
    // A failed read prints only the error line, as the output format requires.
    std::printf("error %s\n", json->error ? json->error : "");
    rc = 1;
  } else {
    // UVs and offsets are fixed on the shared data before any skeleton samples it.
    if (!atlas) PrepareWithoutAtlas(data);
    TRun run;
    run.data = data;
    run.skeleton = Skeleton::Create(data);
    run.stateData = AnimationStateData::Create(data);
    run.state = AnimationState::Create(run.stateData);
    // userData and listener are set before any step can trigger a notification.
    run.state->userData = &run;
    run.state->listener = Listen;
    std::string error;
    if (!RunSteps(run, steps, error)) {
      rc = ToolFail(error);
    } else {
      // The world transform is computed once, after all steps, so bone and slot lines show the
      // final pose.
      run.skeleton->UpdateWorld();
      const Skeleton* sk = run.skeleton;
      for (int b = 0; b < sk->bonesCount; ++b) {
        const Bone* bone = sk->bones[b];
        std::printf("%s %s %s %s %s %s %s\n", bone->data->name, Num(bone->m00).c_str(), Num(bone->m01).c_str(),
                    Num(bone->m10).c_str(), Num(bone->m11).c_str(), Num(bone->worldX).c_str(),
                    Num(bone->worldY).c_str());
      }
      for (const auto& line : run.events) std::printf("%s\n", line.c_str());
      std::string order = "draworder";
      for (int s = 0; s < sk->slotsCount; ++s) order += " " + Name(sk->drawOrder[s]->data->name);
      std::printf("%s\n", order.c_str());
      for (int s = 0; s < sk->slotsCount; ++s) std::printf("%s\n", SlotLine(sk->slots[s]).c_str());
      // After bones, events, draw order and slots, the other groups follow in this order.
      for (const auto* group : {&run.notes, &run.results, &run.probes, &run.uvs})
        for (const auto& line : *group) std::printf("%s\n", line.c_str());
    }
    // Each object is disposed before the object it was created from: state before state data,
    // skeleton before skeleton data, and the JSON reader before its loader and atlas.
    AnimationState::Dispose(run.state);
    AnimationStateData::Dispose(run.stateData);
    Skeleton::Dispose(run.skeleton);
    run.fired.Release();
    SkeletonData::Dispose(data);
  }
  SkeletonJson::Dispose(json);
  if (plainLoader) AttachmentLoader::Dispose(plainLoader);
  Atlas::Dispose(atlas);
  return rc;
}
