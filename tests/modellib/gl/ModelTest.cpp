// Models imported from fixture files on Mesa: the extension check, import and read with their
// messages and their wait cursor, render targets, textures (a 24-bit PNG among them), the animator
// and the shared animation instances.
#include <assimp/cimport.h>
#include <assimp/scene.h>

#include <cstdio>
#include <functional>
#include <set>
#include <tuple>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "graphicslib/PicturePNG.h"
#include "modellib/Model.h"
#include "modellib/ModelAnimation.h"
#include "modellib/ModelAnimator.h"
#include "modellib/ModelGraphics.h"
#include "modellib/Shader.h"
#include "platform/WaitCursor.h"
#include "tests/modellib/SceneBuilder.h"
#include "tests/modellib/gl/ModelGLFixture.h"
#include "tests/support/NullRenderer.h"
#include "tests/support/SystemCursorText.h"
#include "tests/support/TestUtil.h"

namespace {

std::wstring Fixture(const std::string& name) { return FromUtf8(TestDataPath("models/" + name)); }
std::string Narrow(const std::wstring& text) { return ToUtf8(text); }
bool WriteText(const std::string& path, const std::string& text) {
  return WriteAllBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The program's renderer with one extension taken out of its list, a GL error check or the model
// texture that fails when asked, and the wait cursor's calls recorded instead of shown.
class TScriptedGraphics final : public TModelGraphics {
 public:
  TScriptedGraphics() = default;
  explicit TScriptedGraphics(std::string missing) : m_missing(std::move(missing)) {}
  bool HasExtension(const char* name) override { return m_missing != name && m_inner.HasExtension(name); }
  bool CheckLastError() override { return ++m_checks == failingCheck || m_inner.CheckLastError(); }
  int CreateRenderTexture(TPictureIO& p, int w, int h, int bpp, bool bind) override {
    return noRenderTexture ? -1 : m_inner.CreateRenderTexture(p, w, h, bpp, bind);
  }
  void DeleteRenderTexture(TPictureIO& p, int t) override { m_inner.DeleteRenderTexture(p, t); }
  bool DecodePicture(TPictureIO& p, const std::wstring& path) override { return m_inner.DecodePicture(p, path); }
  void ShowBusyCursor(bool busy) override { cursor.push_back(busy ? "wait" : "back"); }

  int failingCheck = 0;  // the n-th CheckLastError (from 1) reports an error; 0: none
  bool noRenderTexture = false;
  std::vector<std::string> cursor;

 private:
  std::string m_missing;
  int m_checks = 0;
  TModelGraphics& m_inner = GetModelGraphics();
};

// The program's renderer, noting the system pointer as SDL tells it whenever the model asks for a
// GL error check or a render texture; the wait cursor is the default one.
class TCursorSampling final : public TModelGraphics {
 public:
  bool HasExtension(const char* name) override { return m_inner.HasExtension(name); }
  bool CheckLastError() override {
    Sample("check");
    return m_inner.CheckLastError();
  }
  int CreateRenderTexture(TPictureIO& p, int w, int h, int bpp, bool bind) override {
    Sample("texture");
    return m_inner.CreateRenderTexture(p, w, h, bpp, bind);
  }
  void DeleteRenderTexture(TPictureIO& p, int t) override { m_inner.DeleteRenderTexture(p, t); }
  bool DecodePicture(TPictureIO& p, const std::wstring& path) override { return m_inner.DecodePicture(p, path); }

  std::vector<std::string> samples;

 private:
  void Sample(const char* step) { samples.push_back(std::string(step) + " " + DescribeSystemCursor()); }
  TModelGraphics& m_inner = GetModelGraphics();
};

// A 24-bit picture whose colours are all distinct (more than 256, so the writer keeps true colour).
void FillGradient(TPictureMEM& picture, int width, int height, std::vector<uint8_t>& rgba) {
  picture.SetSize(width, height);
  ASSERT_TRUE(picture.InitMemory(false));
  ASSERT_EQ(picture.GetBytesPerPixel(), 3);
  rgba.clear();
  for (int y = 0; y < height; ++y) {
    uint8_t* p = picture.GetRow(y);
    for (int x = 0; x < width; ++x) {
      const uint8_t r = static_cast<uint8_t>(x * 10), g = static_cast<uint8_t>(y * 12),
                    b = static_cast<uint8_t>(255 - x - y);
      p = picture.WritePixel(p, r, g, b, 255);
      rgba.insert(rgba.end(), {r, g, b, 255});
    }
  }
}

std::vector<uint8_t> TextureRgba(int texture, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace

class ModelTest : public ModelGLTest {
 protected:
  void TearDown() override {
    SetModelGraphics(nullptr);
    SetLogLevel(m_level);
    ModelGLTest::TearDown();
  }
  int m_level = GetLogLevel();
};

// Under a renderer other than the program's (tools, tests), the render texture is a plain GL
// texture; it follows the renderer's nearest-neighbour switch as the renderer's own pages do.
TEST_F(ModelTest, RenderTextureWithoutTheProgramsRendererFollowsItsFilterSwitch) {
  TGraphicsInterface* program = GetGraphicsInterface();
  struct TCase {
    int magnification;
    bool bind;
    GLint mag, min;
  };
  const TCase cases[] = {{0, false, GL_LINEAR, GL_LINEAR},
                         {1, false, GL_NEAREST, GL_NEAREST},
                         {0, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                         {1, true, GL_NEAREST, GL_LINEAR_MIPMAP_NEAREST}};
  for (const TCase& c : cases) {
    TNullRenderer other(1024, 1, 1024);
    other.SetTextureFilters(0, c.magnification);
    SetGraphicsInterface(&other);
    TPictureIO picture;
    const int texture = GetModelGraphics().CreateRenderTexture(picture, 8, 8, 4, c.bind);
    GLint mag = 0, min = 0;
    if (texture > 0) {
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
      GetModelGraphics().DeleteRenderTexture(picture, texture);
    }
    SetGraphicsInterface(program);
    ASSERT_GT(texture, 0) << "switch " << c.magnification << ", bind " << c.bind;
    EXPECT_EQ(mag, c.mag) << "switch " << c.magnification << ", bind " << c.bind;
    EXPECT_EQ(min, c.min) << "switch " << c.magnification << ", bind " << c.bind;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelTest, UnderLlvmpipeAllFourExtensionsAreFound) {
  Model model;
  TLogCapture log;
  EXPECT_TRUE(model.CheckForExtensions()) << log.Dump();
  EXPECT_TRUE(model.IsExtensionsSupported());
  EXPECT_EQ(log.Count(kLogWarning), 0u);
}

TEST_F(ModelTest, MissingExtensionStopsTheLoadWithItsMessage) {
  struct Case {
    const char* missing;
    const char* message;
  } cases[] = {
      {"GL_EXT_framebuffer_blit", "Missing OpenGL extension GL_EXT_framebuffer_blit. 3D models cannot be displayed."},
      {"GL_EXT_framebuffer_multisample",
       "Missing OpenGL extension GL_EXT_framebuffer_multisample. 3D models cannot be displayed."},
      {"GL_ARB_framebuffer_object",
       "Missing OpenGL extension GL_EXT_framebuffer_object or GL_ARB_framebuffer_object. 3D models cannot be "
       "displayed."},
  };
  for (const Case& c : cases) {
    TScriptedGraphics graphics(c.missing);
    SetModelGraphics(&graphics);
    Model model;
    TLogCapture log;
    EXPECT_FALSE(model.Load(Fixture("triangle_uv.obj"), nullptr)) << c.missing;
    EXPECT_TRUE(log.Contains(kLogWarning, c.message)) << log.Dump();
    EXPECT_EQ(log.Count(kLogWarning), 1u) << log.Dump();
    EXPECT_FALSE(model.IsExtensionsSupported());
    EXPECT_EQ(model.GetScene(), nullptr);
    EXPECT_FALSE(model.Read());
    SetModelGraphics(nullptr);
  }
}

TEST_F(ModelTest, ObjTriangleImportsAndReads) {
  SetLogLevel(kLogInfo);
  Model model;
  TLogCapture log;
  const std::wstring path = Fixture("triangle_uv.obj");
  ASSERT_TRUE(model.Load(path, nullptr)) << log.Dump();
  ASSERT_NE(model.GetScene(), nullptr);
  EXPECT_FALSE(model.IsRead());
  // Read in the middle of a frame drawn into the renderer's own target leaves that target bound.
  BindTarget(16);
  ASSERT_TRUE(model.Read()) << log.Dump();
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(m_frameBuffer));
  EXPECT_TRUE(model.IsRead());
  EXPECT_TRUE(log.Contains(kLogMessage, "Model \"" + Narrow(path) + "\" loaded successfully.")) << log.Dump();

  ASSERT_EQ(model.GetSceneMeshCount(), 1);
  const ModelMesh* mesh = model.GetMesh(0);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertexCount, 3);
  EXPECT_EQ(mesh->faceCount, 1);
  // v of -0.75 and of 0.75 both become 0.25.
  EXPECT_EQ(mesh->texCoords, (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(model.GetBoundingBoxMinimum(), (std::array<float, 3>{-0.5f, -0.5f, 0.0f}));
  EXPECT_EQ(model.GetBoundingBoxMaximum(), (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
  EXPECT_EQ(model.GetAnimator(), nullptr);  // no animations

  // The render targets: the model texture behind the resolve frame buffer, the multisample target.
  ASSERT_NE(model.GetModelTexture(), -1);
  EXPECT_EQ(model.GetModelPicture()->GetWidth(), 1024);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(model.GetModelTexture()));
  GLint minFilter = 0, wrap = 0, width = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(width, 1024);
  glBindFramebuffer(GL_FRAMEBUFFER, model.GetResolveFrameBuffer());
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, model.GetMultisampleFrameBuffer());
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  GLint samples = 0;
  glGetIntegerv(GL_SAMPLES, &samples);
  EXPECT_EQ(samples, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ASSERT_NE(model.GetDiffuseShader(), nullptr);
  EXPECT_TRUE(model.GetDiffuseShader()->IsValid());
  EXPECT_EQ(log.Count(kLogWarning), 0u) << log.Dump();

  // Reading again changes nothing.
  const int texture = model.GetModelTexture();
  const Shader* diffuse = model.GetDiffuseShader();
  EXPECT_TRUE(model.Read());
  EXPECT_EQ(model.GetModelTexture(), texture);
  EXPECT_EQ(model.GetDiffuseShader(), diffuse);
}

TEST_F(ModelTest, DestructionReleasesTheGLObjects) {
  GLuint texture = 0, resolve = 0, multisample = 0, program = 0;
  {
    Model model;
    ASSERT_TRUE(model.Load(Fixture("skinned.gltf"), nullptr));
    ASSERT_TRUE(model.Read());
    model.CreateAnimation(0);
    model.CreateAnimation(0);  // still held twice when the model goes
    texture = static_cast<GLuint>(model.GetModelTexture());
    resolve = model.GetResolveFrameBuffer();
    multisample = model.GetMultisampleFrameBuffer();
    program = model.GetDiffuseShader()->GetProgram();
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsFramebuffer(resolve));
    EXPECT_TRUE(glIsProgram(program));
  }
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(glIsFramebuffer(resolve));
  EXPECT_FALSE(glIsFramebuffer(multisample));
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelTest, UnreadableOrBrokenFilesDoNotLoad) {
  TTempDir dir;
  const std::string broken = dir.Path().string() + "/broken.gltf";
  {
    FILE* f = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("{ this is not a model", f);
    std::fclose(f);
  }
  Model missing;
  EXPECT_FALSE(missing.Load(FromUtf8(dir.Path().string() + "/none.obj"), nullptr));
  EXPECT_FALSE(missing.Read());

  Model model;
  TLogCapture log;
  EXPECT_FALSE(model.Load(FromUtf8(broken), nullptr));
  EXPECT_TRUE(log.Contains(kLogWarning, "Error loading model \"" + broken + "\".")) << log.Dump();
  SetLogLevel(kLogInfo);
  EXPECT_FALSE(model.Read());
  EXPECT_TRUE(log.Contains(kLogMessage, "Error reading model \"" + broken + "\".")) << log.Dump();
}

// The importer's reason follows its refusal, at the info level, and only a refusal of the importer's
// own: it keeps its last failure's text through later successes, and an empty file never reaches it.
TEST_F(ModelTest, TheImportersReasonFollowsItsOwnRefusalOnly) {
  TTempDir dir;
  const std::string gltf = dir.Path().string() + "/broken.gltf";
  ASSERT_TRUE(WriteText(gltf, "{ this is not a model"));
  const std::string obj = dir.Path().string() + "/broken.obj";
  ASSERT_TRUE(WriteText(obj, "v 0 0 0\nv 1 0 0\nf 1 2 9\n"));
  // A game's empty entry comes as no bytes at all (a disk file brings its terminating NUL to the
  // importer), so the importer never sees it.
  const std::string nothing = dir.Path().string() + "/nothing.obj";
  ASSERT_TRUE(WriteText(nothing, ""));
  TComposedFile container;
  container.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring entry;
  ASSERT_TRUE(container.AddFile(FromUtf8(nothing), entry, names, 0));
  const std::string game = dir.Path().string() + "/game.kes";
  ASSERT_TRUE(container.WriteToDisk(game, L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(game, L"pw"));
  struct TCloseGame {
    ~TCloseGame() { TComposedFileManager::Shutdown(); }
  } closeGame;
  const std::string empty = Narrow(entry);
  const std::string good = Narrow(Fixture("triangle_uv.obj"));
  struct TStep {
    const char* what;
    std::string file;
    bool loads;
    bool reasonGiven;
  };
  // In this order: each refusal after another import, successful or not.
  const TStep steps[] = {
      {"a file of no known format", gltf, false, true},
      {"a file that imports", good, true, false},
      {"an empty entry after a success", empty, false, false},
      {"a file the importer reads and refuses", obj, false, true},
      {"an empty entry after a refusal", empty, false, false},
  };
  SetLogLevel(kLogInfo);
  std::string lastReason;
  for (const TStep& step : steps) {
    TLogCapture log;
    Model model;
    EXPECT_EQ(model.Load(FromUtf8(step.file), nullptr), step.loads) << step.what << "\n" << log.Dump();
    if (step.loads) continue;
    ASSERT_FALSE(log.Records().empty()) << step.what;
    EXPECT_EQ(log.Records()[0].level, kLogWarning) << step.what;
    EXPECT_EQ(log.Records()[0].message, "Error loading model \"" + step.file + "\".") << step.what;
    if (!step.reasonGiven) {
      EXPECT_EQ(log.Records().size(), 1u) << step.what << "\n" << log.Dump();
      continue;
    }
    ASSERT_EQ(log.Records().size(), 2u) << step.what << "\n" << log.Dump();
    EXPECT_EQ(log.Records()[1].level, kLogInfo) << step.what;
    const std::string& reason = log.Records()[1].message;
    EXPECT_FALSE(reason.empty()) << step.what;
    EXPECT_EQ(reason, std::string(aiGetErrorString())) << step.what;
    // Two files refused for reasons of their own do not share one text.
    EXPECT_NE(reason, lastReason) << step.what;
    lastReason = reason;
  }
}

// The wait cursor comes with the reading and import of the file and goes on every way out; the
// checks before it (extensions, the initial GL state) show none.
TEST_F(ModelTest, TheWaitCursorFramesTheImportOnEveryWayOut) {
  TTempDir dir;
  const std::string broken = dir.Path().string() + "/broken.gltf";
  ASSERT_TRUE(WriteText(broken, "{ this is not a model"));
  const std::vector<std::string> framed = {"wait", "back"}, none;
  struct TCase {
    const char* what;
    std::string file;
    const char* missing;
    int failingCheck;
    bool loads;
    std::vector<std::string> cursor;
    const char* warning;
  };
  const TCase cases[] = {
      {"a file that imports", Narrow(Fixture("triangle_uv.obj")), "", 0, true, framed, nullptr},
      {"a file that cannot be read", dir.Path().string() + "/none.obj", "", 0, false, framed, nullptr},
      {"a file the importer refuses", broken, "", 0, false, framed, "Error loading model"},
      {"a GL error after the entry points", Narrow(Fixture("triangle_uv.obj")), "", 2, false, framed,
       "Error retrieving OpenGL procs for model"},
      {"a GL error after the initial state", Narrow(Fixture("triangle_uv.obj")), "", 1, false, none, nullptr},
      {"a missing extension", Narrow(Fixture("triangle_uv.obj")), "GL_EXT_framebuffer_blit", 0, false, none,
       "Missing OpenGL extension GL_EXT_framebuffer_blit"},
  };
  for (const TCase& c : cases) {
    TScriptedGraphics graphics(c.missing);
    graphics.failingCheck = c.failingCheck;
    SetModelGraphics(&graphics);
    TLogCapture log;
    Model model;
    EXPECT_EQ(model.Load(FromUtf8(c.file), nullptr), c.loads) << c.what << "\n" << log.Dump();
    SetModelGraphics(nullptr);
    EXPECT_EQ(graphics.cursor, c.cursor) << c.what;
    if (c.warning) {
      EXPECT_TRUE(log.Contains(kLogWarning, c.warning)) << c.what << "\n" << log.Dump();
    }
  }
}

// The wait cursor comes with the conversion of the meshes and goes on every way out of it; a read
// without a scene shows none.
TEST_F(ModelTest, TheWaitCursorFramesTheMeshConversionOnEveryWayOut) {
  using namespace scene_builder;
  const auto good = [](Model& model) {
    return model.LoadScene(L"memory/rig.dae", Scene(Node("root"), {Mesh(3)}, {new aiMaterial()}).release(), nullptr);
  };
  const auto overweight = [](Model& model) {
    aiMesh* mesh = Mesh(3);
    SetBones(mesh, {Bone("a", {{2, 0.2f}}), Bone("b", {{2, 0.2f}}), Bone("c", {{2, 0.2f}}), Bone("d", {{2, 0.2f}}),
                    Bone("e", {{2, 0.2f}})});
    return model.LoadScene(L"memory/rig.dae", Scene(Node("root"), {mesh}, {new aiMaterial()}).release(), nullptr);
  };
  const auto unreadable = [](Model& model) { return model.Load(L"memory/none.obj", nullptr); };
  const std::vector<std::string> framed = {"wait", "back"}, none;
  struct TCase {
    const char* what;
    std::function<bool(Model&)> load;
    bool loads;
    bool noRenderTexture;
    bool reads;
    std::vector<std::string> cursor;
    std::string record;
  };
  const TCase cases[] = {
      {"a scene that reads", good, true, false, true, framed, "Model \"memory/rig.dae\" loaded successfully."},
      {"no model texture", good, true, true, false, framed,
       "Error setting up the main rendering buffer for model \"memory/rig.dae\"."},
      {"five bone weights on one vertex", overweight, true, false, false, framed,
       "Model \"memory/rig.dae\" has invalid bone weights and is not loaded."},
      {"no scene", unreadable, false, false, false, none, "Error reading model \"memory/none.obj\"."},
  };
  SetLogLevel(kLogInfo);
  for (const TCase& c : cases) {
    Model model;
    EXPECT_EQ(c.load(model), c.loads) << c.what;
    TScriptedGraphics graphics;
    graphics.noRenderTexture = c.noRenderTexture;
    SetModelGraphics(&graphics);
    TLogCapture log;
    EXPECT_EQ(model.Read(), c.reads) << c.what << "\n" << log.Dump();
    SetModelGraphics(nullptr);
    EXPECT_EQ(graphics.cursor, c.cursor) << c.what;
    EXPECT_TRUE(log.Contains(c.record)) << c.what << "\n" << log.Dump();
  }
}

// With the default wait cursor the window system's pointer shows the wait shape while the file is
// imported and while the meshes are converted, and is hidden again afterwards, as the player keeps it.
TEST_F(ModelTest, TheSystemWaitCursorShowsDuringImportAndReadAndThePointerComesBack) {
  SDL_ShowCursor(SDL_DISABLE);
  SDL_SetCursor(SDL_GetDefaultCursor());
  TCursorSampling graphics;
  SetModelGraphics(&graphics);
  Model model;
  ASSERT_TRUE(model.Load(Fixture("triangle_uv.obj"), nullptr));
  // The initial GL state is checked before the wait cursor, the entry points while it shows.
  EXPECT_EQ(graphics.samples, (std::vector<std::string>{"check hidden standard", "check shown wait"}));
  TSystemCursorState after = QuerySystemCursor();
  EXPECT_EQ(std::make_tuple(after.shown, after.standard), std::make_tuple(false, true)) << "after the import";

  graphics.samples.clear();
  ASSERT_TRUE(model.Read());
  ASSERT_GE(graphics.samples.size(), 3u);
  // The model texture is made and checked while the wait cursor shows; the render targets after it.
  EXPECT_EQ(std::vector<std::string>(graphics.samples.begin(), graphics.samples.begin() + 3),
            (std::vector<std::string>{"texture shown wait", "check shown wait", "check hidden standard"}));
  after = QuerySystemCursor();
  EXPECT_EQ(std::make_tuple(after.shown, after.standard), std::make_tuple(false, true)) << "after the read";
  SetModelGraphics(nullptr);
}

TEST_F(ModelTest, ColladaVertexColoursAndGltfMaterialColours) {
  Model dae;
  ASSERT_TRUE(dae.Load(Fixture("coloured.dae"), nullptr));
  ASSERT_TRUE(dae.Read());
  const ModelMesh* tri = dae.GetMesh(0);
  ASSERT_NE(tri, nullptr);
  std::multiset<std::vector<float>> colours;
  for (int v = 0; v < 3; ++v)
    colours.insert(std::vector<float>(tri->colours.begin() + v * 4, tri->colours.begin() + v * 4 + 4));
  EXPECT_EQ(colours, (std::multiset<std::vector<float>>{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}));

  Model gltf;
  ASSERT_TRUE(gltf.Load(Fixture("two_materials.gltf"), nullptr));
  ASSERT_TRUE(gltf.Read());
  ASSERT_EQ(gltf.GetSceneMeshCount(), 2);
  for (int m = 0; m < 2; ++m) {
    const ModelMesh* mesh = gltf.GetMesh(m);
    ASSERT_NE(mesh, nullptr);
    const aiMaterial* material = gltf.GetScene()->mMaterials[mesh->materialIndex];
    aiColor4D diffuse;
    ASSERT_EQ(aiGetMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, &diffuse), aiReturn_SUCCESS);
    EXPECT_EQ(std::vector<float>(mesh->colours.begin(), mesh->colours.begin() + 4),
              (std::vector<float>{diffuse.r, diffuse.g, diffuse.b, 1.0f}));
  }
}

TEST_F(ModelTest, MoreTextureFilesThanMaterialsGiveNoTexturesButTheReadSucceeds) {
  TTempDir dir;
  TPictureMEM picture;
  std::vector<uint8_t> rgba;
  FillGradient(picture, 23, 19, rgba);
  const std::string png = dir.Path().string() + "/skin.png";
  TPicturePNG writer;
  ASSERT_TRUE(writer.Write(png, picture, 23, 19, 3, false));

  Model model;
  const std::wstring path = Fixture("two_materials.gltf");
  ASSERT_TRUE(model.Load(path, nullptr));
  model.SetTextureFiles({TUtf8String(png.c_str()), TUtf8String(png.c_str()), TUtf8String(png.c_str())});
  TLogCapture log;
  ASSERT_TRUE(model.Read()) << log.Dump();
  EXPECT_TRUE(log.Contains(
      kLogWarning, "The number of textures in the KED file and the model file \"" + Narrow(path) + "\" differ."))
      << log.Dump();
  EXPECT_TRUE(model.GetTextures().empty());

  // One file that does not exist and one that does, for two materials: each keeps its place.
  Model fewer;
  ASSERT_TRUE(fewer.Load(path, nullptr));
  const std::string gone = dir.Path().string() + "/gone.png";
  fewer.SetTextureFiles({TUtf8String(gone.c_str()), TUtf8String(png.c_str())});
  log.Clear();
  ASSERT_TRUE(fewer.Read());
  EXPECT_TRUE(
      log.Contains(kLogWarning, "The texture file \"" + gone + "\" of model \"" + Narrow(path) + "\" was not found."))
      << log.Dump();
  ASSERT_EQ(fewer.GetTextures().size(), 2u);
  EXPECT_EQ(fewer.GetTextures()[0].texture, -1);
  EXPECT_NE(fewer.GetTextures()[1].texture, -1);
}

TEST_F(ModelTest, TwentyFourBitPngTextureUploadsPixelForPixel) {
  TTempDir dir;
  TPictureMEM picture;
  std::vector<uint8_t> rgba;
  FillGradient(picture, 23, 19, rgba);  // rows of 69 bytes: not a multiple of 4
  const std::string png = dir.Path().string() + "/skin.png";
  TPicturePNG writer;
  ASSERT_TRUE(writer.Write(png, picture, 23, 19, 3, false));
  const std::vector<uint8_t> file = ReadAllBytes(png);
  ASSERT_GT(file.size(), 26u);
  ASSERT_EQ(file[24], 8);  // bit depth
  ASSERT_EQ(file[25], 2);  // colour type 2: 24-bit RGB

  Model model;
  ASSERT_TRUE(model.Load(Fixture("triangle_uv.obj"), nullptr));
  model.SetTextureFiles({TUtf8String(png.c_str())});
  ASSERT_TRUE(model.Read());
  ASSERT_EQ(model.GetTextures().size(), 1u);
  const ModelTexture& texture = model.GetTextures()[0];
  ASSERT_NE(texture.texture, -1);
  EXPECT_EQ(TextureRgba(texture.texture, 23, 19), rgba);
  GLint mipWidth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &mipWidth);
  EXPECT_EQ(mipWidth, 11) << "mipmaps were generated";

  // The same pixels held at 3 bytes per pixel go up as they are.
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  ASSERT_TRUE(UploadModelTexturePixels(picture));
  EXPECT_EQ(TextureRgba(static_cast<int>(name), 23, 19), rgba);
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ModelTest, SkinnedGltfGetsAnAnimatorAndSharedAnimations) {
  Model model;
  ASSERT_TRUE(model.Load(Fixture("skinned.gltf"), nullptr));
  ASSERT_TRUE(model.Read());
  const aiScene* scene = model.GetScene();
  ASSERT_EQ(scene->mNumAnimations, 2u);
  ASSERT_NE(model.GetAnimator(), nullptr);
  EXPECT_EQ(model.GetAnimator()->GetAnimationIndex(), 0);

  // The mesh's bones and weights arrive in the arrays.
  const ModelMesh* mesh = nullptr;
  for (int i = 0; i < model.GetSceneMeshCount() && !mesh; ++i) mesh = model.GetMesh(i);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->boneCount, 2);
  for (int v = 0; v < mesh->vertexCount; ++v) {
    const float* w = &mesh->boneWeights[static_cast<size_t>(v) * 4];
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-5f) << v;
  }

  // One shared instance per index; an index the scene lacks gives index -1 every time anew.
  ModelAnimation* wave = model.CreateAnimation(0);
  EXPECT_EQ(wave->GetAnimationIndex(), 0);
  EXPECT_EQ(wave->GetName(), L"wave");
  EXPECT_DOUBLE_EQ(wave->GetDurationTicks(), scene->mAnimations[0]->mDuration);
  EXPECT_DOUBLE_EQ(wave->GetSceneTicksPerSecond(), scene->mAnimations[0]->mTicksPerSecond);
  EXPECT_EQ(wave->GetModelData(), model.GetModelPicture());
  EXPECT_EQ(wave->GetFileName(), Fixture("skinned.gltf"));
  EXPECT_EQ(model.CreateAnimation(0), wave);
  EXPECT_EQ(wave->GetUseCount(), 2);
  EXPECT_EQ(model.GetUseCount(), 2);
  ModelAnimation* none = model.CreateAnimation(5);
  EXPECT_EQ(none->GetAnimationIndex(), -1);
  EXPECT_EQ(none->GetName(), L"");
  EXPECT_DOUBLE_EQ(none->GetDurationTicks(), 0.0);
  EXPECT_DOUBLE_EQ(none->GetSceneTicksPerSecond(), 15.0);
  ModelAnimation* again = model.CreateAnimation(5);
  EXPECT_NE(again, none);
  EXPECT_EQ(model.GetAnimations().size(), 3u);
  EXPECT_EQ(model.GetUseCount(), 4);
  EXPECT_EQ(model.ReleaseAnimation(again), 3);
  EXPECT_EQ(model.ReleaseAnimation(wave), 2);
  EXPECT_EQ(model.GetAnimations().size(), 2u);  // wave still has a holder
  ModelAnimation stranger(nullptr, nullptr, 0, L"", 0, 0, L"");
  EXPECT_EQ(model.ReleaseAnimation(&stranger), 2);

  // Switching the animation reaches the animator.
  model.SetAnimation(1);
  EXPECT_TRUE(model.IsCurrentAnimation(1));
  EXPECT_EQ(model.GetAnimator()->GetAnimationIndex(), 1);
  model.SetAnimation(4);  // beyond the scene's animations: current, but the animator stays
  EXPECT_EQ(model.GetAnimator()->GetAnimationIndex(), 1);

  // "nod" moves the knee from y 1 to y 2 over half a second.
  const aiNode* knee = scene->mRootNode->FindNode("knee");
  ASSERT_NE(knee, nullptr);
  ModelAnimator& animator = *model.GetAnimator();
  const double tps = scene->mAnimations[1]->mTicksPerSecond;
  animator.Update(250, tps);
  EXPECT_NEAR(animator.GetGlobalTransform(knee).b4, 1.5f, 1e-3f);
}
