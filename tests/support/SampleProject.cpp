/*
 * Fills databases with deterministic pseudo-random values and moves them through the real writers
 * and loader. A single TSeed drives every generator, so the values depend on the seed and on the
 * exact order of draws: adding one draw shifts every later value. FillSampleProject creates the
 * objects of all tables first, collects their ids, plus the game object, as link targets, fills
 * every main-block field, and then resets the objects to the state a load leaves. ProjectXmlText
 * and ProjectBinaryBytes serialize a database. LoadProjectBytes writes bytes to a file and passes
 * it to TKestrune::Load.
 */
#include "tests/support/SampleProject.h"

#include <fstream>

#include "baselib/Utf8String.h"
#include "datastruct/BinaryProject.h"
#include "datastruct/DataGroup.h"
#include "datastruct/FieldValue.h"
#include "datastruct/Kestrune.h"
#include "datastruct/KestruneObject.h"
#include "datastruct/Sprite.h"
#include "datastruct/Table.h"
#include "datastruct/XMLWriter.h"
#include "kstables/GameIds.h"

namespace {

// The generator's whole state is one 32-bit word, so equal seeds give equal sequences.
struct TSeed {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32. The low 8 bits are dropped, so Next returns
    // 0..16777215.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  // Inclusive range, assuming hi >= lo. For example, Int(-1, 2) takes Next() % 4, giving 0..3,
  // then adds -1, giving -1..2.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

TUtf8String Text(TSeed& s, const char* stem) {
  // Takes two draws per text: the number 0..999, then Next() % 6 to pick one of the suffixes,
  // which exercise escaping, quotes and whitespace in the writers.
  static const char* kExtras[] = {"", " <&>", " \"quoted\"", " it's", " \xc3\xa4\xc3\xb6\xc3\xbc", " tab\tend"};
  return TUtf8String((std::string(stem) + std::to_string(s.Int(0, 999)) + kExtras[s.Next() % 6]).c_str());
}

// A space in the folder name and forward slashes only, as the header promises.
TUtf8String Path(TSeed& s) {
  return TUtf8String(("gfx/scene " + std::to_string(s.Int(0, 99)) + "/frame_" + std::to_string(s.Int(0, 999)) + ".png").c_str());
}

TSprite MakeSprite(TSeed& s) {
  TSprite sprite;
  sprite.GetName() = Text(s, "sprite");
  sprite.GetPath() = Path(s);
  sprite.SetPosition(TPoint{s.Int(-500, 500), s.Int(-500, 500)}, -1.0f);
  sprite.SetPause(static_cast<int16_t>(s.Int(-1, 1000)));
  // The mode is drawn before the colour. Swapping the two draws would change every later value.
  const int mode = s.Int(-1, 2);
  sprite.SetTransparency(mode, static_cast<uint32_t>(s.Int(0, 0xFFFFFF)));
  return sprite;
}

// Width and height start at 1, so a rect is never empty.
TRect MakeRect(TSeed& s) { return TRect{s.Int(-100, 900), s.Int(-100, 700), s.Int(1, 300), s.Int(1, 300)}; }

TLink MakeLink(TSeed& s, const std::vector<TObjectId>& targets, TFieldId field) {
  TLink link;
  // One draw in ten (pick 0) gives an unset link, one in ten (pick 1) a wildcard, and the other
  // eight a target. With no targets the link is always unset, and the target draw is skipped.
  const int pick = s.Int(0, 9);
  if (pick == 0 || targets.empty()) {
    link.Set(-1, -1, field, false, false);  // unset
  } else if (pick == 1) {
    link.Set(-1, -1, field, false, true);  // wildcard
  } else {
    const TObjectId& target = targets[s.Next() % targets.size()];
    link.Set(target.GetIndex(), target.GetTable(), field, false, false);
  }
  return link;
}

// A null slot draws nothing. Types the switch does not name keep their value and take no draws.
void FillValue(void* slot, const TFieldDescriptor& field, TSeed& s, const std::vector<TObjectId>& targets) {
  if (!slot) return;
  switch (field.GetType()) {
    case t_bool: GetRefBool(slot) = (s.Next() & 1) != 0; break;
    case t_int: GetRefInt(slot) = s.Int(-100000, 100000); break;
    case t_string: GetRefString(slot) = Text(s, "name "); break;
    case t_path: GetRefPath(slot) = Path(s); break;
    case t_float: GetRefFloat(slot) = static_cast<float>(s.Int(-4000, 4000)) / 8.0f; break;
    case t_rects: GetRefVRect(slot) = {MakeRect(s), MakeRect(s)}; break;
    case t_sprites: GetRefVSprite(slot) = {MakeSprite(s), MakeSprite(s)}; break;
    // DIVIDING_POINT sits between the two points, so the writers meet it inside a list.
    case t_points: GetRefVPoint(slot) = {TPoint{s.Int(0, 99), s.Int(0, 99)}, DIVIDING_POINT, TPoint{-3, 4}}; break;
    case t_strings: GetRefVString(slot) = {Text(s, "a"), Text(s, "b")}; break;
    case t_ints: GetRefVInt(slot) = {s.Int(-9, 9), 0, s.Int(100, 200)}; break;
    case t_paths: GetRefVPath(slot) = {Path(s), Path(s)}; break;
    case t_floats: GetRefVFloat(slot) = {0.5f, static_cast<float>(s.Int(-80, 80)) / 4.0f}; break;
    case t_point: GetRefPoint(slot) = TPoint{s.Int(-999, 999), s.Int(-999, 999)}; break;
    case t_rect: GetRefRect(slot) = MakeRect(s); break;
    case t_sprite: GetRefSprite(slot) = MakeSprite(s); break;
    case t_link: GetRefLink(slot) = MakeLink(s, targets, field.GetId()); break;
    case t_links: {
      TLinkVector& links = GetRefLinks(slot);
      // Cleared first, so what creation put there is replaced. A count of 0 leaves the vector
      // empty.
      links.clear();
      for (int i = s.Int(0, 3); i > 0; --i) links.push_back(MakeLink(s, targets, field.GetId()));
      break;
    }
    case t_texts: {
      TTextItem a;
      a.text = Text(s, "Hello ");
      a.sound = Path(s);
      a.languageId = s.Int(0, 3);
      // The second item gets no sound, so lists hold items both with and without one.
      TTextItem b;
      b.text = Text(s, "Bye ");
      b.languageId = s.Int(0, 3);
      GetRefVText(slot) = {a, b};
      break;
    }
    default:
      break;
  }
}

// Only fields of block 0 are filled. Slots of the other blocks keep what creation gave them.
void FillObject(TKestruneObject* object, TSeed& s, const std::vector<TObjectId>& targets) {
  TDataGroup* group = object->GetDataGroup();
  for (const TFieldDescriptor& field : group->GetTypeGroup()->GetFields())
    if (field.GetBlock() == 0) FillValue(group->GetSlot(field), field, s, targets);
}

}  // namespace

void FillSampleProject(TKestrune& database, int perTable, uint32_t seed) {
  TSeed s{seed};
  database.SetProjectType(3);
  database.SetRevision(42);
  std::vector<TKestruneObject*> created;
  // Every object is created before any is filled, so that a link can point to an object of a later
  // table.
  for (TTable* table : database.GetTablesInOrder())
    for (int i = 0; i < perTable; ++i) {
      // The name takes a draw at creation, in the order of the tables.
      TKestruneObject* object = table->CreateObject(nullptr, -1, true);
      object->SetName(Text(s, "object "));
      created.push_back(object);
    }
  std::vector<TObjectId> targets;
  for (TKestruneObject* object : created) targets.push_back(object->GetId());
  targets.push_back(TObjectId::GameObject());
  // The game object is filled first, then the created objects in creation order. This order fixes
  // which values each one gets.
  FillObject(database.GetGameObjectPtr(), s, targets);
  for (TKestruneObject* object : created) FillObject(object, s, targets);
  // The values as a loaded project has them: the load callbacks reset run-time state, and the
  // readers leave the game object without a name (the binary one also with the stamp 0).
  database.GetGameObjectPtr()->SetName(TUtf8String());
  database.GetGameObjectPtr()->SetLastModified(0);
  // The load callbacks run after all the filling, so they see the final values.
  database.GetGameTypeGroup()->CallLoadCallback(database.GetGameObjectPtr());
  for (TKestruneObject* object : created) object->GetDataGroup()->GetTypeGroup()->CallLoadCallback(object);
}

void FillSmallProject(TKestrune& db) {
  // The font, scene and text are created with an empty owner. The object is owned by the scene in
  // SceneObjects.
  TKesObjRef font = db.CreateObject(eFonts, TKesObjRef(), -1);
  TSprite sprite;
  sprite.GetPath() = TUtf8String("f.png");
  sprite.SetTransparency(1, 0xFF00FF);
  font.GetObject()->SetSprite(TGameXML::FontSprite, sprite, TWriteMode::kSilent);
  font.GetObject()->SetRectList(TGameXML::FontLetters, {TRect{0, 0, 8, 9}, TRect{8, 0, 8, 9}}, TWriteMode::kSilent);
  TKesObjRef scene = db.CreateObject(eScenes, TKesObjRef(), -1);
  TKesObjRef object = db.CreateObject(eObjects, scene, TGameXML::SceneObjects);
  object.GetObject()->SetPointList(TGameXML::ObjectPolygon, {TPoint{1, 2}, DIVIDING_POINT, TPoint{3, 4}},
                                   TWriteMode::kSilent);
  // The object's ObjectName field links to the font: this is the link the header mentions.
  object.GetObject()->AddLink(TGameXML::ObjectName, font.GetObject()->GetId(), TLinkNotify::kQuiet);
  TKesObjRef text = db.CreateObject(eTexts, TKesObjRef(), -1);
  TTextItem item;
  item.text = TUtf8String("Hi");
  item.languageId = 0;
  text.GetObject()->SetTextList(TGameXML::TextTextLanguages, {item}, TWriteMode::kSilent);
  // The savegame-only object, left with its default values.
  db.CreateObject(eActiveTexts, TKesObjRef(), -1);
}

int64_t TouchEverything(TKestrune& db) {
  // The game object's size is counted first, then each table's, in table order.
  int64_t sum = db.GetGameObjectPtr()->GetMemorySize();
  for (TTable* table : db.GetTablesInOrder()) sum += table->GetMemorySize();
  return sum;
}

std::string ProjectXmlText(TKestrune& database) {
  TXMLStringWriter writer;
  // An empty string when writing fails, which cannot be told apart from empty output.
  if (!database.WriteXml(writer, nullptr)) return std::string();
  TMemoryBuffer& buffer = writer.GetBuffer();
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::vector<uint8_t> ProjectBinaryBytes(TKestrune& database, bool savegame, const std::filesystem::path& folder) {
  // A savegame's state goes to an in-memory XML writer and touches no file.
  if (savegame) {
    TXMLStringWriter writer;
    if (!database.SaveXML(writer)) return {};
    TMemoryBuffer& buffer = writer.GetBuffer();
    return std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  }
  // The same file name each call, so a second call overwrites the first. A missing or unreadable
  // file reads back as an empty vector.
  const std::filesystem::path file = folder / "written.keb";
  if (!SaveBinaryData(database, file, nullptr, false, nullptr)) return {};
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool LoadProjectBytes(TKestrune& database, const std::filesystem::path& folder, const std::string& bytes, int kind,
                      int mode) {
  // Copies the text into bytes and goes through the vector overload.
  return LoadProjectBytes(database, folder, std::vector<uint8_t>(bytes.begin(), bytes.end()), kind, mode);
}

bool LoadProjectBytes(TKestrune& database, const std::filesystem::path& folder, const std::vector<uint8_t>& bytes,
                      int kind, int mode) {
  // A fixed name in folder, truncated each call.
  const std::filesystem::path file = folder / "input.project";
  {
    // The inner scope closes the stream, so every byte is flushed before Load opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The tests' tables give the kind and the mode as the numbers that TLoadKind and TLoadMode name.
  return database.Load(file, std::wstring(), static_cast<TLoadKind>(kind), static_cast<TLoadMode>(mode), nullptr,
                       nullptr, nullptr);
}
