/*
 * Loads an XML skin rooted at plist into named colours, a list of faces, a map from control and
 * state to face index, text offsets and script-theme colours. Controls are then drawn by looking
 * those faces up. A face is either a sprite face, which cuts a picture into up to nine cells, or a
 * flat face of gradient, solid fill and lines. Colours and faces are resolved by name while the
 * file is read, so a name is known only after the element that defines it. Indices into faces stay
 * valid until Clear, which LoadSkin calls before reading a new skin.
 */
#include "guilib/SkinManager.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "baselib/Log.h"
#include "datastruct/ProjectXmlReader.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/PictureIO.h"
#include "guilib/GuiFont.h"
#include "kscommon/FreetypeFont.h"

namespace {

// Control names and state names share one table while a skin is read, so a name of either list
// is accepted wherever a control or a state is named.
const std::map<std::string, int>& NameTable() {
  // Built once, on first use, as a function-local static.
  static const std::map<std::string, int> table = [] {
    std::map<std::string, int> names;
    const char* controls[] = {"dialog",  "form",     "tabbar",   "sidebar",  "menubar", "bar",    "statusbar",
                              "menu",    "button",   "spinner",  "textbox",  "combobox", "checkbox", "slider",
                              "listbox", "listboxitem"};
    // Control numbers follow the array, from dialog 0 through listboxitem 15; no name is given 16.
    for (int i = 0; i < 16; ++i) names[controls[i]] = i;
    names["resizer"] = 17;
    names["toolbar"] = 18;
    names["toolbarbutton"] = 19;
    names["tabcontainertab"] = 20;
    const char* states[] = {"default",       "hover",        "down",     "default-checked",
                            "hover-checked", "down-checked", "selected", "hover-selected"};
    // States start at 1, from default 1 through hover-selected 8, so each checked state is its
    // plain state plus 3, which FindControlFace relies on. Values of the two lists overlap: button
    // and hover-selected both map to 8.
    for (int i = 0; i < 8; ++i) names[states[i]] = i + 1;
    return names;
  }();
  return table;
}

bool IsElement(const SkinXmlNode* node) { return node && node->type() == rapidxml::node_element; }

// The node must not be null.
bool NameIs(const SkinXmlNode* node, const char* name) { return std::strcmp(node->name(), name) == 0; }

// The value of the attribute, "" when the element lacks it.
std::string AttributeText(SkinXmlNode* element, const char* name) {
  SkinXmlAttribute* attribute = element ? element->first_attribute(name) : nullptr;
  // Copies value_size characters rather than relying on a terminator.
  return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

std::filesystem::path PicturePath(const std::string& path) {
  // The bytes are taken as UTF-8, so the path does not go through the local narrow encoding.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

TRect IntRect(const Rect& r) {
  return TRect{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y), static_cast<int32_t>(r.w),
               static_cast<int32_t>(r.h)};
}

// Truncated toward zero. A skin file's numbers can add up past the int range; edges are kept
// within +-2^30 so that the conversion and a cell's size (the difference of two edges) stay defined.
int TruncEdge(float v) {
  constexpr float kLimit = 1073741824.0f;
  // The negated test also catches NaN, which gives 0; 3e9 gives 2^30, and -3e9 gives -2^30.
  if (!(v > -kLimit)) return v != v ? 0 : -(1 << 30);
  if (v >= kLimit) return 1 << 30;
  return static_cast<int>(v);
}

const Rect& ZeroRect() {
  // Held as a static, so the text-offset getters can return a reference for a control with no
  // entry.
  static const Rect zero;
  return zero;
}

}  // namespace

// ---- faces

SkinFace::SkinFace() = default;
SkinFace::~SkinFace() = default;

void SkinFace::HoldPicture(const std::string& path) {
  // An empty path leaves any earlier picture in place; any other path replaces it.
  if (path.empty()) return;
  picture = std::make_unique<TPictureIO>();
  picture->Load(PicturePath(path), 0);
}

void SkinFaceGradient::Draw(const Rect& r) {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  const TRect box = IntRect(r);
  // The layers are drawn in order: gradient, solid fill, outline, top line, bottom line, each over
  // the one before. LoadFace sets only one of gradient and solid on a face.
  if (hasGradient && !gradientColors.empty()) {
    // A gradient of one colour fills with that colour.
    const int top = gradientColors[0];
    const int bottom = gradientColors.size() > 1 ? gradientColors[1] : top;
    g->FillGradientRect(box, static_cast<uint32_t>(top), static_cast<uint32_t>(bottom), 1.0f, 1.0f);
  }
  if (hasSolid) g->FillRect(box, static_cast<uint32_t>(solidColor), 1.0f);
  if (hasOutline) g->DrawRect(box, static_cast<uint32_t>(outlineColor), 1.0f);
  if (hasTopLine) {
    TPoint a{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y)};
    TPoint b{static_cast<int32_t>(r.x + r.w), static_cast<int32_t>(r.y)};
    g->DrawLine(a, b, static_cast<uint32_t>(topLineColor), 1.0f);
  }
  if (hasBottomLine) {
    // The bottom line lies on the last row inside the rectangle: y 10 and height 20 give row 29.
    const int32_t lineY = static_cast<int32_t>(r.y + r.h - 1.0f);
    TPoint a{static_cast<int32_t>(r.x), lineY};
    TPoint b{static_cast<int32_t>(r.x + r.w), lineY};
    g->DrawLine(a, b, static_cast<uint32_t>(bottomLineColor), 1.0f);
  }
}

int SkinFaceGradient::GetColor() {
  if (hasGradient && !gradientColors.empty()) return gradientColors[0];
  if (hasSolid) return solidColor;
  // The result is -1 when the face has neither a gradient nor a solid colour.
  return -1;
}

void SkinFaceSprite::NormalizeInnerRect() {
  // A negative width marks the margin form, for both axes: the height is converted with it whatever
  // its sign, and a negative height beside a positive width stays as it is. Nothing is bounded here:
  // the cells may reach past the source rectangle; DrawCell keeps them inside the picture.
  if (innerRect.w < 0.0f) {
    // Margin form: a 64 by 32 source with inner x 8, w -8, y 4 and h -4 gives w = 64 - 8 - 8 = 48
    // and h = 32 - 4 - 4 = 24.
    innerRect.w = sourceRect.w + innerRect.w - innerRect.x;
    innerRect.h = sourceRect.h + innerRect.h - innerRect.y;
  }
}

const TTextureSprite* SkinFaceSprite::Texture() {
  if (!picture) return nullptr;
  // The picture is made sure to be loaded before each use.
  picture->EnsureLoaded(false);
  return picture->GetTextureSprite();
}

void SkinFaceSprite::DrawCell(const TTextureSprite* texture, int sx, int sy, int sw, int sh, float dx, float dy,
                              float dw, float dh) {
  TGraphicsInterface* g = GetGraphicsInterface();
  if (!g) return;
  // The one bound on a face's numbers: a cell draws only what lies inside the picture. Its source is
  // cut to the picture and its destination by the same share, so that the part inside lands where
  // the whole cell would have put it; a cell with nothing inside (or a size of 0 or less) draws
  // nothing. (The renderer fills a picture's uniform top rows and left columns from its corner
  // colour, and that fill would otherwise also cover source rows and columns past the picture.)
  if (sw <= 0 || sh <= 0) return;
  const int64_t x0 = std::max<int64_t>(sx, 0), y0 = std::max<int64_t>(sy, 0);
  // Computed in 64 bits, so sx + sw cannot overflow. Example: sx -10, sw 30, dx 0 and dw 60 on a
  // picture 100 wide give x0 0, x1 20, scale 2, dx 20 and dw 40.
  const int64_t x1 = std::min<int64_t>(int64_t{sx} + sw, texture->GetWidth());
  const int64_t y1 = std::min<int64_t>(int64_t{sy} + sh, texture->GetHeight());
  if (x1 <= x0 || y1 <= y0) return;
  if (x0 != sx || x1 - x0 != sw) {
    const float scale = dw / static_cast<float>(sw);
    dx += static_cast<float>(x0 - sx) * scale;
    dw = static_cast<float>(x1 - x0) * scale;
  }
  if (y0 != sy || y1 - y0 != sh) {
    const float scale = dh / static_cast<float>(sh);
    dy += static_cast<float>(y0 - sy) * scale;
    dh = static_cast<float>(y1 - y0) * scale;
  }
  // The clipped source fits in int, since both of its ends lie within the picture.
  const TRect source{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
  TRectF dest;
  dest.x = dx;
  dest.y = dy;
  dest.width = dw;
  dest.height = dh;
  const uint32_t tint = static_cast<uint32_t>(tintColor);
  const int pivot[2] = {-1, -1};
  g->DrawSprite(texture, source, dest, 1.0f, false, &tint, -1, 0.0f, pivot, 1.0f, true);
}

void SkinFaceSprite::DrawAt(const Vec2& p) {
  const TTextureSprite* texture = Texture();
  if (!texture) return;
  // Drawn at natural size: the destination takes the source rectangle's size.
  DrawCell(texture, static_cast<int>(sourceRect.x), static_cast<int>(sourceRect.y), static_cast<int>(sourceRect.w),
           static_cast<int>(sourceRect.h), p.x, p.y, sourceRect.w, sourceRect.h);
}

void SkinFaceSprite::Draw(const Rect& r) {
  const TTextureSprite* texture = Texture();
  if (!texture) return;
  const float sx = sourceRect.x, sy = sourceRect.y, sw = sourceRect.w, sh = sourceRect.h;
  const float ix = innerRect.x, iy = innerRect.y, iw = innerRect.w, ih = innerRect.h;
  // Without an inner rectangle, the whole source is stretched over r.
  if (iw <= 0.0f) {
    DrawCell(texture, TruncEdge(sx), TruncEdge(sy), TruncEdge(sw), TruncEdge(sh), r.x, r.y, r.w, r.h);
    return;
  }
  // The inner rectangle may reach past the source rectangle, even past the picture (DrawCell draws
  // only the part inside the picture).
  const int cw = std::max(0, TruncEdge(r.w - (sw - iw)));
  const int ch = std::max(0, TruncEdge(r.h - (sh - ih)));
  const int sxs[4] = {TruncEdge(sx), TruncEdge(sx + ix), TruncEdge(sx + ix + iw), TruncEdge(sx + sw)};
  const int sys[4] = {TruncEdge(sy), TruncEdge(sy + iy), TruncEdge(sy + iy + ih), TruncEdge(sy + sh)};
  const int dxs[4] = {TruncEdge(r.x), TruncEdge(r.x + ix), TruncEdge(static_cast<float>(cw) + (r.x + ix)),
                      TruncEdge(r.x + r.w)};
  const int dys[4] = {TruncEdge(r.y), TruncEdge(r.y + iy), TruncEdge(static_cast<float>(ch) + (r.y + iy)),
                      TruncEdge(r.y + r.h)};
  // Rows k and columns c give 3 x 3 cells, each spanning two consecutive edges.
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) {
      DrawCell(texture, sxs[c], sys[k], sxs[c + 1] - sxs[c], sys[k + 1] - sys[k], static_cast<float>(dxs[c]),
               static_cast<float>(dys[k]), static_cast<float>(dxs[c + 1] - dxs[c]),
               static_cast<float>(dys[k + 1] - dys[k]));
    }
  }
}

// ---- skin manager

SkinManager::SkinManager() = default;

SkinManager::~SkinManager() { Clear(); }

void SkinManager::Clear() {
  // faceIndexByName holds indices into faces, so both are cleared together.
  colors.clear();
  faceIndexByName.clear();
  controlFaces.clear();
  faces.clear();
  textOffsets.clear();
  elementTextOffsets.clear();
  scriptTheme.clear();
}

bool SkinManager::LoadSkin(const std::string& path) {
  std::ifstream in(PicturePath(path), std::ios::binary);
  if (!in) return false;
  // The whole file is read and NUL-terminated because rapidxml parses the buffer in place; text
  // must outlive document.
  std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.push_back('\0');
  rapidxml::xml_document<char> document;
  try {
    document.parse<0>(text.data());
  } catch (const rapidxml::parse_error& error) {
    // The offset of the parse error within the buffer.
    const long offset = static_cast<long>(error.where<char>() - text.data());
    KES_LOG_ERROR("skinxml: %s: %s at offset %d", path, error.what(), offset);
    return false;
  }
  SkinXmlNode* plist = document.first_node();
  while (plist && !IsElement(plist)) plist = plist->next_sibling();
  // A missing file, a parse error or any other root returns false before Clear, so the previous
  // skin stays.
  if (!plist || !NameIs(plist, "plist")) return false;

  // The new skin replaces the old one as a whole.
  Clear();
  std::string partName;
  for (SkinXmlNode* child = plist->first_node(); child; child = child->next_sibling()) {
    if (!IsElement(child)) continue;
    // Only skin id 1 is read. A part element is read when its name matches partName as last set by
    // a read body. So only parts after that body in the file qualify, and a part may itself name
    // the next one.
    if (NameIs(child, "skin") && AttributeText(child, "id") == "1") {
      ReadBody(child, partName);
    } else if (NameIs(child, "part") && AttributeText(child, "name") == partName) {
      ReadBody(child, partName);
    } else if (NameIs(child, "scripttheme") && AttributeText(child, "name") == "IDLE") {
      for (SkinXmlNode* entry = child->first_node(); entry; entry = entry->next_sibling()) {
        if (!IsElement(entry)) continue;
        // Each child's element name maps to the colour given in its text.
        scriptTheme[std::string(entry->name(), entry->name_size())] = ReadColorText(entry, 0);
      }
    }
  }
  return true;
}

void SkinManager::ReadBody(SkinXmlNode* body, std::string& partName) {
  // partName changes only where the attribute is present.
  if (body->first_attribute("part")) partName = AttributeText(body, "part");
  for (SkinXmlNode* e = body->first_node(); e; e = e->next_sibling()) {
    if (!IsElement(e)) continue;
    if (NameIs(e, "color")) {
      // Stored before later elements are read, so later colours and faces can name it.
      colors[AttributeText(e, "name")] = ReadColorText(e, 0);
    } else if (NameIs(e, "textstyle")) {
      ReadTextStyle(e);
    } else if (NameIs(e, "sprite")) {
      const std::string src = AttributeText(e, "src");
      // A named sprite element is itself a face, and each face child adds one more; all of them
      // share the sprite's src picture.
      if (e->first_attribute("name")) LoadFace(e, src);
      for (SkinXmlNode* face = e->first_node("face"); face; face = face->next_sibling("face")) LoadFace(face, src);
    } else if (NameIs(e, "face")) {
      // A face outside a sprite has no picture.
      LoadFace(e, std::string());
    } else if (NameIs(e, "controls")) {
      ReadControls(e);
    }
  }
}

void SkinManager::ReadTextStyle(SkinXmlNode* style) {
  GuiTextFont* font = GetGuiFont();
  // Every textstyle reloads the one shared GUI font, so the last one read wins.
  font->SetLcdMode(true);
  std::string face = AttributeText(style, "fontface");
  // A file name ends in a three-letter extension; anything else names an installed font.
  if (!(face.size() >= 4 && face[face.size() - 4] == '.')) face = TFreetypeFont::FindSystemFont(face);
  SkinXmlAttribute* sizeAttribute = style->first_attribute("fontsize");
  // A missing fontsize passes -1.
  const int size = sizeAttribute ? ParseIntString(sizeAttribute->value()) : -1;
  const int colour = ReadColorAttribute(style, "fontcolor", 0);
  font->Load(face, static_cast<float>(size), colour);
}

void SkinManager::ReadControls(SkinXmlNode* controls) {
  const std::map<std::string, int>& names = NameTable();
  for (SkinXmlNode* k = controls->first_node(); k; k = k->next_sibling()) {
    if (!IsElement(k)) continue;
    const std::string controlName(k->name(), k->name_size());
    auto found = names.find(controlName);
    if (found == names.end()) {
      // An unknown control name is logged, and its children are skipped.
      KES_LOG_ERROR("skinxml: control %s not recognized", controlName);
      continue;
    }
    const int control = found->second;
    for (SkinXmlNode* p = k->first_node(); p; p = p->next_sibling()) {
      if (!IsElement(p)) continue;
      if (NameIs(p, "state")) {
        auto state = names.find(AttributeText(p, "name"));
        const std::string faceName = AttributeText(p, "face");
        int index = -1;
        // The first face with that name wins, and it must have been loaded before this controls
        // element.
        for (size_t i = 0; i < faces.size(); ++i) {
          if (faces[i]->name == faceName) {
            index = static_cast<int>(i);
            break;
          }
        }
        // A state or face that is not found is dropped without a log; a repeated state overwrites
        // the earlier entry.
        if (state != names.end() && index >= 0) controlFaces[control][state->second] = index;
      } else if (NameIs(p, "textoffset")) {
        textOffsets[control] = ReadRect(p);
      } else if (NameIs(p, "elementtextoffset")) {
        elementTextOffsets[control] = ReadRect(p);
      }
    }
  }
}

void SkinManager::LoadFace(SkinXmlNode* element, const std::string& picturePath) {
  if (!element) return;
  // The kind is the second attribute, or the third when the second is name; the first attribute is
  // not used as the kind. So <face name="a" solid="#fff"> gives solid, and <sprite src=.. name=..
  // x=..> gives x.
  SkinXmlAttribute* kind = element->first_attribute();
  if (kind) kind = kind->next_attribute();
  SkinXmlAttribute* nameAttribute = element->first_attribute("name");
  if (kind && std::strcmp(kind->name(), "name") == 0) kind = kind->next_attribute();
  if (!kind || !nameAttribute) {
    KES_LOG_ERROR("skinxml: malformed face node");
    return;
  }
  const std::string kindName(kind->name(), kind->name_size());
  const std::string faceName(nameAttribute->value(), nameAttribute->value_size());
  // An x or w attribute in that position makes a sprite face, whose source rectangle is the
  // element's own x, y, w and h.
  if (kindName == "x" || kindName == "w") {
    auto face = std::make_unique<SkinFaceSprite>();
    face->name = faceName;
    face->sourceRect = ReadRect(element);
    face->innerRect = ReadRect(element->first_node("innerrect"));
    face->NormalizeInnerRect();
    face->tintColor = ReadColorAttribute(element, "color", 0xFFFFFF);
    face->picturePath = picturePath;
    face->HoldPicture(picturePath);
    faces.push_back(std::move(face));
    return;
  }
  auto face = std::make_unique<SkinFaceGradient>();
  face->name = faceName;
  if (kindName == "solid") {
    face->solidColor = ReadColor(kind, 0);
    face->hasSolid = true;
  } else if (kindName == "gradient") {
    face->hasGradient = true;
    const std::string value(kind->value(), kind->value_size());
    size_t start = 0;
    while (true) {
      const size_t comma = value.find(',', start);
      // One colour per comma-separated segment: "#ff0000,#0000ff" gives 0x0000FF, then 0xFF0000.
      // substr with npos takes the rest of the string.
      face->gradientColors.push_back(ParseColor(value.substr(start, comma - start), 0));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    // An unknown kind drops the face.
    KES_LOG_MESSAGE("%s face type unrecognized", kindName);
    return;
  }
  // Only the attributes after the kind are read as outline, topline or bottomline; any others are
  // logged.
  for (SkinXmlAttribute* a = kind->next_attribute(); a; a = a->next_attribute()) {
    if (std::strcmp(a->name(), "outline") == 0) {
      face->hasOutline = true;
      face->outlineColor = ReadColor(a, 0);
    } else if (std::strcmp(a->name(), "topline") == 0) {
      face->hasTopLine = true;
      face->topLineColor = ReadColor(a, 0);
    } else if (std::strcmp(a->name(), "bottomline") == 0) {
      face->hasBottomLine = true;
      face->bottomLineColor = ReadColor(a, 0);
    } else {
      KES_LOG_MESSAGE("%s unrecognized", std::string(a->name(), a->name_size()));
    }
  }
  // A flat face cut from a sprite element keeps that skin picture uploaded as well.
  face->HoldPicture(picturePath);
  faces.push_back(std::move(face));
}

SkinFace* SkinManager::FindControlFace(int control, int state, int variant) {
  // A checked variant moves the plain states up by 3 to their checked forms; other states stay as
  // they are.
  if (variant == SkinVariantChecked && state >= SkinStateDefault && state <= SkinStateDown) state += 3;
  auto c = controlFaces.find(control);
  if (c == controlFaces.end()) return nullptr;
  auto s = c->second.find(state);
  if (s == c->second.end()) return nullptr;
  // A stored index outside faces yields no face.
  if (s->second < 0 || static_cast<size_t>(s->second) >= faces.size()) return nullptr;
  return faces[static_cast<size_t>(s->second)].get();
}

void SkinManager::DrawControl(const Rect& rect, int control, int state, int variant) {
  // Without a face, nothing is drawn.
  if (SkinFace* face = FindControlFace(control, state, variant)) face->Draw(rect);
}

void SkinManager::DrawControlAt(const Vec2& position, int control, int state, int variant) {
  if (SkinFace* face = FindControlFace(control, state, variant)) face->DrawAt(position);
}

void SkinManager::DrawFaceAt(const Vec2& position, const std::string& faceName) {
  int32_t index = -1;
  // Found indices are cached by name; a name that is not found is searched again on every call and
  // draws nothing.
  auto cached = faceIndexByName.find(faceName);
  if (cached != faceIndexByName.end()) {
    index = cached->second;
  } else {
    for (size_t i = 0; i < faces.size(); ++i) {
      if (faces[i]->name == faceName) {
        index = static_cast<int32_t>(i);
        break;
      }
    }
    if (index < 0) return;
    faceIndexByName[faceName] = index;
  }
  faces[static_cast<size_t>(index)]->DrawAt(position);
}

int SkinManager::GetControlColor(int control, int state) {
  SkinFace* face = FindControlFace(control, state, 0);
  // The result is -1 when the control has no face in that state, as it is from GetColor.
  return face ? face->GetColor() : -1;
}

const Rect& SkinManager::GetTextOffset(int control) {
  auto found = textOffsets.find(control);
  return found == textOffsets.end() ? ZeroRect() : found->second;
}

const Rect& SkinManager::GetElementTextOffset(int control) {
  auto found = elementTextOffsets.find(control);
  return found == elementTextOffsets.end() ? ZeroRect() : found->second;
}

int SkinManager::GetColor(const std::string& name) {
  auto found = colors.find(name);
  // An unknown name gives 0, the same as a stored 0.
  return found == colors.end() ? 0 : found->second;
}

int SkinManager::GetScriptThemeColor(const std::string& key) {
  auto found = scriptTheme.find(key);
  return found == scriptTheme.end() ? 0 : found->second;
}

int SkinManager::ParseColor(const std::string& text, int defaultColor) const {
  // #rgb is widened to #rrggbb, so #abc becomes aabbcc. Any other text is looked up as a named
  // colour, and the default is returned when none matches.
  if ((text.size() == 7 || text.size() == 4) && text[0] == '#') {
    std::string digits = text.substr(1);
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    // #rrggbb becomes 0xBBGGRR: red in the low byte.
    const std::string reordered = digits.substr(4, 2) + digits.substr(2, 2) + digits.substr(0, 2);
    // #112233 gives 0x332211; the mask keeps 24 bits.
    return static_cast<int>(std::strtoul(reordered.c_str(), nullptr, 16) & 0xFFFFFFu);
  }
  auto found = colors.find(text);
  return found == colors.end() ? defaultColor : found->second;
}

int SkinManager::ReadColor(SkinXmlAttribute* attribute, int defaultColor) const {
  if (!attribute) return defaultColor;
  return ParseColor(std::string(attribute->value(), attribute->value_size()), defaultColor);
}

int SkinManager::ReadColorAttribute(SkinXmlNode* element, const char* attributeName, int defaultColor) const {
  if (!element) return defaultColor;
  return ParseColor(AttributeText(element, attributeName), defaultColor);
}

int SkinManager::ReadColorText(SkinXmlNode* element, int defaultColor) const {
  if (!element) return defaultColor;
  return ParseColor(std::string(element->value(), element->value_size()), defaultColor);
}

Rect SkinManager::ReadRect(SkinXmlNode* element) {
  if (!element) return Rect();
  // A missing x or y reads 0 and a missing w or h reads -1, which NormalizeInnerRect treats as the
  // margin form for an inner rectangle.
  auto read = [element](const char* name, int missing) {
    SkinXmlAttribute* a = element->first_attribute(name);
    return static_cast<float>(a ? ParseIntString(a->value()) : missing);
  };
  return Rect(read("x", 0), read("y", 0), read("w", -1), read("h", -1));
}
