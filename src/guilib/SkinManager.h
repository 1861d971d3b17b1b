// The skin: SkinFace and its two kinds (flat layers drawn with the renderer's primitives, and a
// rectangle cut from the skin picture, drawn at its size or stretched in nine cells), and
// SkinManager, which reads a skin file (XML: named colours, faces, the face of each control in
// each state, text offsets, the script editor's theme and the toolkit font) and paints controls
// from the tables it built. Drawing thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guilib/GuiSkin.h"
#include "guilib/Rect.h"

class TPictureIO;

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
template <class Ch>
class xml_document;
}  // namespace rapidxml

using SkinXmlNode = rapidxml::xml_node<char>;
using SkinXmlAttribute = rapidxml::xml_attribute<char>;

// One drawable look. Colours are 0x00BBGGRR; -1 is no colour. Faces draw fully opaque.
class SkinFace {
 public:
  SkinFace();
  virtual ~SkinFace();
  SkinFace(const SkinFace&) = delete;
  SkinFace& operator=(const SkinFace&) = delete;

  // Draws the face at its own size with its top-left corner at the point.
  virtual void DrawAt(const Vec2& position) = 0;
  // Fills the rectangle with the face.
  virtual void Draw(const Rect& rect) = 0;
  // The colour that stands for the face, -1 when none does.
  virtual int GetColor() = 0;

  // Takes one use of the skin picture at the path (nothing for an empty path) and keeps it until
  // the face is destroyed, so the picture stays uploaded while the skin lives.
  void HoldPicture(const std::string& path);

  std::string name;
  // The skin picture this face holds (sprite faces draw from it); null without a path.
  std::unique_ptr<TPictureIO> picture;
};

class SkinFaceGradient : public SkinFace {
 public:
  void DrawAt(const Vec2& position) override {}
  // Gradient, solid fill, outline, top line, bottom line, each only when switched on.
  void Draw(const Rect& rect) override;
  // The first gradient colour, else the solid colour, else -1.
  int GetColor() override;

  int solidColor = 0;
  std::vector<int> gradientColors;
  int outlineColor = 0;
  int topLineColor = 0;
  int bottomLineColor = 0;
  bool hasGradient = false;
  bool hasSolid = false;
  bool hasOutline = false;
  bool hasTopLine = false;
  bool hasBottomLine = false;
};

class SkinFaceSprite : public SkinFace {
 public:
  void DrawAt(const Vec2& position) override;
  // One cell stretched into the rectangle without an inner rectangle, else nine cells: corners
  // keep their size, edges stretch along their edge, the centre both ways.
  void Draw(const Rect& rect) override;
  int GetColor() override { return -1; }

  // Turns a margin-form inner rectangle (a negative width: the width and the height are distances
  // to the source's right and bottom edges) into sizes. Done once, when the face is read.
  void NormalizeInnerRect();

  int tintColor = 0xFFFFFF;
  Rect sourceRect;
  Rect innerRect;
  std::string picturePath;

 private:
  // Loads the picture at the first draw when the face holds none yet; the texture or null.
  const class TTextureSprite* Texture();
  // Draws the source rectangle (picture pixels) into the destination, only what lies inside the
  // picture.
  void DrawCell(const class TTextureSprite* texture, int sx, int sy, int sw, int sh, float dx, float dy, float dw,
                float dh);
  bool m_pictureTried = false;
};

class SkinManager : public GuiSkin {
 public:
  SkinManager();
  ~SkinManager() override;
  SkinManager(const SkinManager&) = delete;
  SkinManager& operator=(const SkinManager&) = delete;

  // Parses the file at the path. On success the tables, the faces and the face cache are replaced
  // by the new skin's; when the file cannot be opened, is not well-formed (logged with the
  // parser's message and offset) or has no "plist" root, the current skin stays and the result is
  // false.
  bool LoadSkin(const std::string& path) override;
  // Reads one face element (a "face", or a "sprite" with a name) and appends the face; a
  // malformed element is logged and gives no face.
  void LoadFace(SkinXmlNode* element, const std::string& picturePath);

  void DrawControl(const Rect& rect, int control, int state, int variant) override;
  void DrawControlAt(const Vec2& position, int control, int state, int variant) override;
  void DrawFaceAt(const Vec2& position, const std::string& faceName) override;
  int GetControlColor(int control, int state) override;
  const Rect& GetTextOffset(int control) override;
  const Rect& GetElementTextOffset(int control) override;
  int GetColor(const std::string& name) override;
  int GetScriptThemeColor(const std::string& key) override;

  // Colour readers: "#rrggbb" and "#rgb" give 0xBBGGRR, any other text a named colour of the skin,
  // else the default.
  int ParseColor(const std::string& text, int defaultColor) const;
  int ReadColor(SkinXmlAttribute* attribute, int defaultColor) const;
  int ReadColorAttribute(SkinXmlNode* element, const char* attributeName, int defaultColor) const;
  int ReadColorText(SkinXmlNode* element, int defaultColor) const;
  // "x", "y" (0 when absent), "w", "h" (-1 when absent); all 0 without an element.
  static Rect ReadRect(SkinXmlNode* element);

  const std::vector<std::unique_ptr<SkinFace>>& GetFaces() const { return faces; }
  // The face that paints the control in the state (after the checked variant), or null.
  SkinFace* FindControlFace(int control, int state, int variant);

 private:
  void Clear();
  void ReadBody(SkinXmlNode* body, std::string& partName);
  void ReadControls(SkinXmlNode* controls);
  void ReadTextStyle(SkinXmlNode* style);

  std::map<std::string, int> colors;
  std::map<std::string, int32_t> faceIndexByName;
  std::map<int, std::map<int, int32_t>> controlFaces;
  std::vector<std::unique_ptr<SkinFace>> faces;
  std::map<int, Rect> textOffsets;
  std::map<int, Rect> elementTextOffsets;
  std::map<std::string, int> scriptTheme;
};
