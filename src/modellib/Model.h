// Model: one 3D model file, imported through Assimp and prepared to be drawn into a picture of
// 1024 x 1024 pixels: the scene and its converted meshes, the material textures, the GL render
// targets, the shader programs, the camera, the light, the bone animator and the shared animation
// instances. Call order: Load (import), SetTextureFiles, CreateAnimation per user, Read (meshes,
// targets, textures, diffuse program) before the first draw; the model never deletes itself.
// Main thread only, with the GL context current.
#pragma once

#include <array>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "baselib/Geometry.h"
#include "baselib/Utf8String.h"
#include "datastruct/KesObjRef.h"
#include "modellib/ModelMesh.h"

struct aiScene;
struct aiNode;
struct aiPropertyStore;
class TPictureIO;
class TPictureMEM;
class TKestruneObject;
class Shader;
class ModelCamera;
class ModelLight;
class ModelAnimator;
class ModelAnimation;
enum class TModelProgram;

// The three mesh passes of a model's drawing.
enum class TModelPass {
  ShadowProjection,  // the silhouette from the light, solid red, into the colour texture
  Normal,            // the normals into the normal texture, the depth into the depth texture
  Main,              // the lit model into the multisample target
};

// A material's texture: the picture that stands for it and its GL texture (-1: none).
struct ModelTexture {
  TPictureIO* picture = nullptr;
  int texture = -1;
};

// Side length of every render target of a model.
constexpr int kModelTargetSize = 1024;

class Model {
 public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Checks the GL extensions, sets the initial GL state and imports the file (container entry or
  // disk) through Assimp. False, with a warning naming the path, when any step fails.
  bool Load(const std::wstring& path, TKestruneObject* dataObject);
  // As Load, with a scene built in memory instead of a file (tests and tools); the model takes
  // the scene over (released as an import).
  bool LoadScene(const std::wstring& path, aiScene* scene, TKestruneObject* dataObject);
  // The n-th file belongs to material n.
  void SetTextureFiles(std::vector<TUtf8String> files);
  // Converts the meshes, makes the render targets, the textures and the diffuse program, then runs
  // the first update. True at once when read before.
  bool Read();
  bool IsRead() const { return m_read; }

  int AddRef() { return ++m_useCount; }
  int Release() { return --m_useCount; }
  int GetUseCount() const { return m_useCount; }

  // One shared instance per animation index (index -1 for an index the scene does not have).
  ModelAnimation* CreateAnimation(int animationIndex);
  // Takes one use from the animation (deleted at 0) and from the model; the model's use count.
  int ReleaseAnimation(ModelAnimation* animation);
  void SetAnimation(int index);
  bool IsCurrentAnimation(int index) const { return index == m_currentAnimationIndex; }
  int GetCurrentAnimationIndex() const { return m_currentAnimationIndex; }

  // Per-frame settings from the data object (direction of the owner in degrees): model matrix,
  // camera, light, and the programs and targets of each effect that is switched on.
  void Update(int direction);
  // The 128-texel toon ramp for that many bands.
  void SetToonNuances(int count);
  void CreateRandomNormalTexture();
  void ComputeScreenBounds();

  // Renders one frame into the model picture; the animator's frame number goes to `frame` when the
  // model has an animator. Leaves no program current, depth test off, culling and blending on.
  // A draw whose view (pose, animation time, settings, programs and targets, camera, light, size)
  // is that of the picture's last rendering keeps the picture and only leaves the same GL state.
  void Draw(int timeMs, double ticksPerSecond, int* frame);
  // How often Draw rendered the picture (not counting the draws that kept it).
  int GetRenderCount() const { return m_renderCount; }
  // The part of the picture that its last rendering may have drawn on (texels, rows from the first
  // texel row): everything outside it is transparent black. The whole picture until the first
  // rendering. A rendering touches only the part it draws on and the part of the rendering before.
  TRect GetContentRect() const { return m_contentRect; }
  // The part of the picture a rendering of the current view draws on: the projected meshes (posed
  // by their bones) and shadow quad, widened by how far the screen passes spread them; the whole
  // picture when that is not known (a vertex at or behind the camera, the projected shadow).
  TRect ComputeRenderRect(bool blob, bool projected, bool occlusion, bool outline) const;
  void DrawNode(const aiNode* node);
  void DrawMesh(int sceneMeshIndex, TModelPass pass);
  void DrawScreenQuad(Shader* program, int texture);
  // Where the model's origin lies in the model picture (texels from its first texel).
  TPoint GetScreenPosition() const;
  // The drawing rectangle narrowed to the model's projected bounds (each axis only when the
  // narrowed span stays inside the given one).
  TRect GetScreenRect(const TRect& rect) const;
  // Whether the model picture is transparent at (x, y) of a drawing rectangle placed at the
  // origin with that size. Answered from one read-back of the last drawn frame.
  bool IsTransparentAt(int x, int y, int originX, int originY, int width, int height);

  bool CheckForExtensions();
  bool SetupMainRenderingBuffer();
  void GenerateTextures();
  void ComputeBoundingBox(const aiNode* node, std::array<float, 3>& minimum, std::array<float, 3>& maximum) const;

  // Read-only views for drawing and tests.
  bool IsExtensionsSupported() const { return m_extensionsSupported; }
  const std::wstring& GetPath() const { return m_path; }
  const aiScene* GetScene() const { return m_scene; }
  int GetSceneMeshCount() const { return m_sceneMeshCount; }
  // One place per scene mesh; null where the mesh was skipped.
  const std::vector<std::unique_ptr<ModelMesh>>& GetMeshes() const { return m_meshes; }
  const ModelMesh* GetMesh(int sceneIndex) const;
  const std::vector<ModelTexture>& GetTextures() const { return m_textures; }
  const std::vector<TUtf8String>& GetTextureFiles() const { return m_textureFiles; }
  const std::vector<ModelAnimation*>& GetAnimations() const { return m_animations; }
  ModelAnimator* GetAnimator() const { return m_animator.get(); }
  TPictureIO* GetModelPicture() const { return m_modelPicture; }
  int GetModelTexture() const { return m_modelTexture; }
  Shader* GetDiffuseShader() const { return m_pDiffuseShader; }
  const std::array<float, 3>& GetBoundingBoxMinimum() const { return m_boundingMin; }
  const std::array<float, 3>& GetBoundingBoxMaximum() const { return m_boundingMax; }
  const std::array<float, 4>& GetSavedClearColour() const { return m_savedClearColour; }
  unsigned GetResolveFrameBuffer() const { return m_resolveFrameBuffer; }
  unsigned GetMultisampleFrameBuffer() const { return m_multisampleFrameBuffer; }
  unsigned GetSecondaryFrameBuffer() const { return m_secondaryFrameBuffer; }
  int GetColourTexture() const { return m_colourTexture; }
  int GetDepthTexture() const { return m_depthTexture; }
  int GetNormalTexture() const { return m_normalTexture; }
  int GetPingPongTexture() const { return m_pingPongTexture; }
  int GetRandomVectorTexture() const { return m_randomVectorTexture; }
  unsigned GetToonRampTexture() const { return m_toonRampTexture; }
  // The program member of that role (null while not made).
  Shader* GetProgram(TModelProgram program) const;
  const ModelCamera* GetCamera() const { return m_camera; }
  const ModelLight* GetLight() const { return m_light; }
  float GetScaleFactor() const { return m_scaleFactor; }
  float GetRotation() const { return m_rotation; }
  const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
  const std::array<float, 4>& GetScreenBounds() const { return m_screenBounds; }
  int GetShadowType() const { return m_shadowType; }
  float GetShadowVisibility() const { return m_shadowVisibility; }
  bool IsToonShading() const { return m_toonShading; }
  int GetToonNuances() const { return m_toonNuances; }
  bool IsOutline() const { return m_outline; }
  const std::array<float, 4>& GetContourColour() const { return m_contourColour; }
  int GetOutlinePasses() const { return m_outlinePasses; }
  float GetOutlineThreshold() const { return m_outlineThreshold; }
  bool IsAmbientOcclusion() const { return m_ambientOcclusion; }
  float GetAmbientOcclusionStrength() const { return m_ambientOcclusionStrength; }
  // The read failed; the model stays unread (it draws nothing).
  bool HasReadFailed() const { return m_readFailed; }

 private:
  bool LoadImported(const std::wstring& path, TKestruneObject* dataObject);
  bool ReadScene();
  void ReleaseReadObjects();
  void DeletePicture(TPictureIO*& picture, int& texture);
  // Creates the program into the empty member and checks it: false (with the warning naming the
  // member) when it is not valid. The member keeps an invalid program, which is not checked again:
  // the effect goes undrawn until it is switched off.
  bool CreateProgram(Shader*& member, TModelProgram program);
  void DeleteProgram(Shader*& member);
  bool CreateTargetPicture(TPictureIO*& picture, int& texture);
  void UpdateSecondaryTarget(bool needed);
  // The frame's main program: toon or diffuse (diffuse when the toon program is not usable).
  Shader* MainProgram() const;
  void SetBoneMatrices(Shader& program);
  void AttachToSecondary(int texture);
  // What a rendered picture depends on besides the meshes and textures fixed by the read.
  struct TView {
    std::array<float, 16 * 3 + 16 + 11 + 8> values{};  // matrices, shadow quad, light, settings
    std::array<int64_t, 6> numbers{};                  // effects, counts, animation, set-up generation
    double animationTime = 0.0;
    bool operator==(const TView& other) const {
      return values == other.values && numbers == other.numbers && animationTime == other.animationTime;
    }
  };
  TView CurrentView(unsigned effects) const;
  // Rebuilds the mipmaps of the model texture inside the rectangle of level 0 (all of them for the
  // whole picture).
  void UpdateMipmaps(const TRect& changed);
  // The GL state every draw leaves behind, whether it rendered or kept the picture.
  void LeaveDrawState(const int* viewport, bool blendFuncSet);

  bool m_extensionsSupported = false;
  bool m_read = false;
  int m_useCount = 0;
  std::array<float, 4> m_savedClearColour{0, 0, 0, 0};
  unsigned m_colourRenderBuffer = 0;  // GL names; 0 while not made
  unsigned m_depthRenderBuffer = 0;
  unsigned m_resolveFrameBuffer = 0;
  unsigned m_multisampleFrameBuffer = 0;
  unsigned m_secondaryFrameBuffer = 0;
  TPictureIO* m_depthPicture = nullptr;
  int m_depthTexture = -1;
  TPictureIO* m_colourPicture = nullptr;
  int m_colourTexture = -1;
  TPictureIO* m_modelPicture = nullptr;
  int m_modelTexture = -1;
  TPictureIO* m_normalPicture = nullptr;
  int m_normalTexture = -1;
  TPictureIO* m_randomVectorPicture = nullptr;
  int m_randomVectorTexture = -1;
  TPictureIO* m_pingPongPicture = nullptr;
  int m_pingPongTexture = -1;
  unsigned m_toonRampTexture = 0;
  std::vector<TUtf8String> m_textureFiles;
  std::vector<ModelTexture> m_textures;
  bool m_mipmaps = true;
  Shader* m_pDiffuseShader = nullptr;
  Shader* m_pToonShader = nullptr;
  Shader* m_pBlobShadowShader = nullptr;
  Shader* m_pProjectionShadowShader = nullptr;
  Shader* m_pGeometryOnlyShader = nullptr;
  Shader* m_pNormalShader = nullptr;
  Shader* m_pEdgeDetectionShader = nullptr;
  Shader* m_pBlurShader = nullptr;
  Shader* m_pHorizontalBlurShader = nullptr;
  Shader* m_pVerticalBlurShader = nullptr;
  Shader* m_pDilationShader = nullptr;
  Shader* m_pAmbientOcclusionShader = nullptr;
  ModelLight* m_light = nullptr;
  ModelCamera* m_camera = nullptr;
  int m_currentAnimationIndex = 0;
  std::unique_ptr<ModelAnimator> m_animator;
  std::vector<ModelAnimation*> m_animations;
  const aiScene* m_scene = nullptr;
  aiPropertyStore* m_propertyStore = nullptr;
  std::array<float, 3> m_boundingMin{0, 0, 0};
  std::array<float, 3> m_boundingMax{0, 0, 0};
  TKesObjRef m_dataObject;
  std::wstring m_path;
  float m_scaleFactor = 1.0f;
  float m_rotation = 0.0f;
  glm::mat4 m_modelMatrix{1.0f};
  int m_sceneMeshCount = 0;
  std::vector<std::unique_ptr<ModelMesh>> m_meshes;
  std::array<float, 4> m_screenBounds{1.0f, 0.0f, 0.0f, 1.0f};  // min x, max y, max x, min y
  // Drawing settings of the per-frame update.
  int m_shadowType = 0;
  float m_shadowVisibility = 0.0f;
  bool m_toonShading = false;
  int m_toonNuances = 0;
  bool m_outline = false;
  std::array<float, 4> m_contourColour{0, 0, 0, 0};
  int m_outlinePasses = 0;
  float m_outlineThreshold = 0.0f;
  bool m_ambientOcclusion = false;
  float m_ambientOcclusionStrength = 0.0f;
  bool m_readFailed = false;
  bool m_cameraChangedBefore = false;  // the camera changed at the previous update
  // Drawing state of the frame in progress.
  bool m_drawToon = false;
  bool m_drawProjected = false;
  bool m_drawNormals = false;
  std::array<float, 60 * 16> m_boneBuffer{};
  unsigned m_enabledArrays = 0;  // attribute arrays this model's passes enabled (bit per location)
  // The view of the picture's last rendering; the programs and targets it used change the
  // generation whenever one is made or deleted.
  TView m_drawnView;
  int64_t m_setupGeneration = 0;
  int m_renderCount = 0;
  TRect m_contentRect{0, 0, kModelTargetSize, kModelTargetSize};
  int64_t m_contentGeneration = -1;  // the set-up generation that rendered the content rectangle
  Shader* m_mipmapShader = nullptr;  // made at the first rendering of a part of the picture
  // One read-back of the alpha of the last drawn frame, made by the first hit test after a draw.
  bool m_frameDrawn = false;
  bool m_alphaStale = true;
  std::vector<uint8_t> m_alpha;
};

// The shadow quad shared by all models: corners (-h, 0, -h, 1), (h, 0, -h, 1), (h, 0, h, 1),
// (-h, 0, h, 1); each update writes the half size of the model about to be drawn.
void SetModelShadowQuadHalfSize(float h);
const std::array<float, 16>& GetModelShadowQuad();

// Uploads decoded pixels into the bound 2D texture (level 0) in the picture's own layout: 3 or 4
// bytes per pixel, either colour order, rows top first, unpack alignment 1. False for a picture
// without pixels or of another pixel size.
bool UploadModelTexturePixels(const TPictureMEM& picture);
