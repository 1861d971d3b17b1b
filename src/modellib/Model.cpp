/*
 * Loads a 3D scene through Assimp, either imported here from a file read by the composed file
 * manager (Load) or taken over already imported (LoadScene), and turns it into GPU objects on the
 * first successful Read: a render texture for the model picture, converted meshes, material
 * textures from the KED file list, a multisampled framebuffer with a resolve framebuffer on that
 * texture, an animator and the diffuse shader. Load or LoadScene must come before Read, and Read
 * refuses until CheckForExtensions has succeeded. m_setupGeneration grows whenever pictures are
 * deleted, a read completes or the animation changes. Animation instances are shared and counted
 * by use; the model deletes any left at destruction.
 */
#include "modellib/Model.h"

#include <GL/glew.h>
#include <assimp/cimport.h>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <string>
#include <utility>

#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "baselib/MemoryFile.h"
#include "baselib/StringConv.h"
#include "graphicslib/PictureIO.h"
#include "modellib/ModelAnimation.h"
#include "modellib/ModelAnimator.h"
#include "modellib/ModelCamera.h"
#include "modellib/ModelFrameBuffers.h"
#include "modellib/ModelGraphics.h"
#include "modellib/ModelLight.h"
#include "modellib/ModelShaders.h"
#include "modellib/Shader.h"

namespace {

// The framebuffer entry points fetched by FetchModelFrameBufferProcs; any of them may be null,
// which is why the release code checks each before calling it.
const TModelFrameBufferProcs& Procs() { return GetModelFrameBufferProcs(); }

// With the property store set in LoadImported, which removes point and line primitives, these
// steps leave the scene with triangle meshes only.
constexpr unsigned kImportFlags =
    aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes |
    aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality |
    aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FindInvalidData |
    aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_FindInstances | aiProcess_OptimizeMeshes;

// Shows the wait cursor while it exists.
class TBusyCursor {
 public:
  TBusyCursor() { GetModelGraphics().ShowBusyCursor(true); }
  ~TBusyCursor() { GetModelGraphics().ShowBusyCursor(false); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace

Model::Model() = default;

// Assimp objects go first, then the model's own objects, then the GL names, each only when it was
// made.
Model::~Model() {
  if (m_scene) aiReleaseImport(m_scene);
  m_scene = nullptr;
  if (m_propertyStore) aiReleasePropertyStore(m_propertyStore);
  m_propertyStore = nullptr;
  m_animator.reset();
  // The model owns its animation instances: every one left goes with it, whatever its use count.
  for (ModelAnimation* animation : m_animations) delete animation;
  m_animations.clear();
  delete m_light;
  delete m_camera;
  // Each pointer is nulled after deletion; ReleaseReadObjects below deletes m_pDiffuseShader
  // again, which by then is a delete of null.
  for (Shader** s :
       {&m_pDiffuseShader, &m_pToonShader, &m_pBlobShadowShader, &m_pProjectionShadowShader, &m_pGeometryOnlyShader,
        &m_pNormalShader, &m_pEdgeDetectionShader, &m_pBlurShader, &m_pHorizontalBlurShader, &m_pVerticalBlurShader,
        &m_pDilationShader, &m_pAmbientOcclusionShader, &m_mipmapShader}) {
    delete *s;
    *s = nullptr;
  }
  ReleaseReadObjects();
  DeletePicture(m_modelPicture, m_modelTexture);
  DeletePicture(m_colourPicture, m_colourTexture);
  DeletePicture(m_pingPongPicture, m_pingPongTexture);
  DeletePicture(m_normalPicture, m_normalTexture);
  DeletePicture(m_randomVectorPicture, m_randomVectorTexture);
  DeletePicture(m_depthPicture, m_depthTexture);
  // Kept when the delete entry point was never fetched; no GL call is made without it.
  if (m_secondaryFrameBuffer != 0 && Procs().deleteFramebuffers) Procs().deleteFramebuffers(1, &m_secondaryFrameBuffer);
  if (m_toonRampTexture != 0) glDeleteTextures(1, &m_toonRampTexture);
}

// texture -1 means no render texture. The generation only grows when there was something to
// delete: a null picture with texture -1 leaves it unchanged, while a picture with texture 3 bumps
// it once, and both end as null and -1.
void Model::DeletePicture(TPictureIO*& picture, int& texture) {
  if (picture || texture != -1) ++m_setupGeneration;
  if (picture) GetModelGraphics().DeleteRenderTexture(*picture, texture);
  delete picture;
  picture = nullptr;
  texture = -1;
}

// Everything Read makes besides the model picture: meshes, textures, render targets, the animator
// and the diffuse program.
void Model::ReleaseReadObjects() {
  m_meshes.clear();
  for (ModelTexture& t : m_textures) {
    if (t.picture) GetModelGraphics().DeleteRenderTexture(*t.picture, t.texture);
    delete t.picture;
  }
  m_textures.clear();
  if (Procs().deleteRenderbuffers) {
    if (m_colourRenderBuffer != 0) Procs().deleteRenderbuffers(1, &m_colourRenderBuffer);
    if (m_depthRenderBuffer != 0) Procs().deleteRenderbuffers(1, &m_depthRenderBuffer);
  }
  if (Procs().deleteFramebuffers) {
    if (m_resolveFrameBuffer != 0) Procs().deleteFramebuffers(1, &m_resolveFrameBuffer);
    if (m_multisampleFrameBuffer != 0) Procs().deleteFramebuffers(1, &m_multisampleFrameBuffer);
  }
  // Zeroed even when the delete entry points were missing, so a later release or setup never
  // reuses the names.
  m_colourRenderBuffer = m_depthRenderBuffer = m_resolveFrameBuffer = m_multisampleFrameBuffer = 0;
  m_animator.reset();
  delete m_pDiffuseShader;
  m_pDiffuseShader = nullptr;
}

// All four extensions must be present; m_extensionsSupported is set only here, and Read,
// SetupMainRenderingBuffer and GenerateTextures do nothing without it.
bool Model::CheckForExtensions() {
  TModelGraphics& g = GetModelGraphics();
  if (!g.HasExtension("GL_EXT_framebuffer_object") || !g.HasExtension("GL_ARB_framebuffer_object")) {
    KES_LOG_WARNING(
        "Missing OpenGL extension GL_EXT_framebuffer_object or GL_ARB_framebuffer_object. 3D models cannot be "
        "displayed.");
    return false;
  }
  if (!g.HasExtension("GL_EXT_framebuffer_blit")) {
    KES_LOG_WARNING("Missing OpenGL extension GL_EXT_framebuffer_blit. 3D models cannot be displayed.");
    return false;
  }
  if (!g.HasExtension("GL_EXT_framebuffer_multisample")) {
    KES_LOG_WARNING("Missing OpenGL extension GL_EXT_framebuffer_multisample. 3D models cannot be displayed.");
    return false;
  }
  m_extensionsSupported = true;
  return true;
}

// Steps of an import before the scene: extensions, initial GL state, path, data object, picture
// and the property store.
bool Model::LoadImported(const std::wstring& path, TKestruneObject* dataObject) {
  if (!CheckForExtensions()) return false;
  // GL state is set and checked before the path or data object change, so a GL error leaves the
  // model as it was.
  glEnable(GL_MULTISAMPLE);
  glClearDepth(1.0);
  glFrontFace(GL_CW);
  if (GetModelGraphics().CheckLastError()) return false;
  m_path = path;
  m_dataObject.SetObject(dataObject);
  // The picture survives reloads; only ReadScene and the destructor replace or delete it.
  if (!m_modelPicture) m_modelPicture = new TPictureIO();
  // Made once and reused by every later import of this model.
  if (!m_propertyStore) {
    m_propertyStore = aiCreatePropertyStore();
    aiSetImportPropertyInteger(m_propertyStore, AI_CONFIG_IMPORT_TER_MAKE_UVS, 1);
    aiSetImportPropertyFloat(m_propertyStore, AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    aiSetImportPropertyInteger(m_propertyStore, AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    aiSetImportPropertyInteger(m_propertyStore, AI_CONFIG_GLOB_MEASURE_TIME, 1);
  }
  // A reload releases the previous scene before the new import sets m_scene.
  if (m_scene) {
    aiReleaseImport(m_scene);
    m_scene = nullptr;
  }
  return true;
}

namespace {

// A missing entry point is as fatal as a GL error: every render target goes through them.
bool FetchProcs(const std::wstring& path) {
  // Fetched before the error check, so a GL error raised by the fetch itself is also caught.
  const bool procs = FetchModelFrameBufferProcs();
  if (GetModelGraphics().CheckLastError() || !procs) {
    KES_LOG_WARNING("Error retrieving OpenGL procs for model \"%s\".", path);
    return false;
  }
  return true;
}

}  // namespace

bool Model::Load(const std::wstring& path, TKestruneObject* dataObject) {
  if (!LoadImported(path, dataObject)) return false;
  // The wait cursor from the reading of the file to the entry points; every way out puts the
  // pointer back.
  TBusyCursor busy;
  TMemoryFile file;
  // A missing file returns false; the cursor is put back by TBusyCursor's destructor.
  if (!TComposedFileManager::GetMemoryFile(file, path)) return false;
  // A zero-length file gives no buffer, so no import runs and m_scene stays null from
  // LoadImported, which leads to the failure branch below.
  const uint8_t* buffer = file.GetLength() > 0 ? file.GetBuffer() : nullptr;
  // The importer's reason for a refusal, taken at once: it keeps the text of its last failure
  // through later successes, so it is this file's reason only straight after this file's import.
  std::string reason;
  if (buffer) {
    m_scene = aiImportFileFromMemoryWithProperties(reinterpret_cast<const char*>(buffer),
                                                   static_cast<unsigned>(file.GetLength()), kImportFlags, "",
                                                   m_propertyStore);
    if (!m_scene && aiGetErrorString()) reason = aiGetErrorString();
  }
  if (!m_scene) {
    KES_LOG_WARNING("Error loading model \"%s\".", path);
    // Why the importer refused the file, for the game's author: the warning alone does not say. An
    // empty file never reached the importer, which then has no reason of its own to give.
    if (!reason.empty()) KES_LOG_INFO("%s", reason);
    return false;
  }
  return FetchProcs(path);
}

// Takes ownership of the scene: it is released here when the setup fails, and otherwise held in
// m_scene until the next load or destruction. A null scene returns false before any state changes.
bool Model::LoadScene(const std::wstring& path, aiScene* scene, TKestruneObject* dataObject) {
  if (!scene) return false;
  if (!LoadImported(path, dataObject)) {
    aiReleaseImport(scene);
    return false;
  }
  m_scene = scene;
  return FetchProcs(path);
}

void Model::SetTextureFiles(std::vector<TUtf8String> files) { m_textureFiles = std::move(files); }

// Also null for a scene mesh that was skipped during conversion, because its place stays empty.
const ModelMesh* Model::GetMesh(int sceneIndex) const {
  if (sceneIndex < 0 || static_cast<size_t>(sceneIndex) >= m_meshes.size()) return nullptr;
  return m_meshes[static_cast<size_t>(sceneIndex)].get();
}

// Uses vertices as stored, without node transforms, and recurses through all children; mesh
// indices outside the scene are skipped. With seeds of plus and minus 1e10, vertices (1,2,3) and
// (-1,0,5) give a minimum of (-1,0,3) and a maximum of (1,2,5).
void Model::ComputeBoundingBox(const aiNode* node, std::array<float, 3>& minimum, std::array<float, 3>& maximum) const {
  if (!node || !m_scene) return;
  for (unsigned i = 0; i < node->mNumMeshes; ++i) {
    if (!node->mMeshes || node->mMeshes[i] >= m_scene->mNumMeshes) continue;
    const aiMesh* mesh = m_scene->mMeshes[node->mMeshes[i]];
    if (!mesh || !mesh->mVertices) continue;
    for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
      const aiVector3D& p = mesh->mVertices[v];
      const float c[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        minimum[a] = std::min(minimum[a], c[a]);
        maximum[a] = std::max(maximum[a], c[a]);
      }
    }
  }
  for (unsigned i = 0; i < node->mNumChildren; ++i) ComputeBoundingBox(node->mChildren[i], minimum, maximum);
}

// A failure is not cached: m_read stays false, so the next call tries again and ReadScene first
// releases what the failed try left.
bool Model::Read() {
  if (m_read) return true;
  if (!m_extensionsSupported) return false;
  const bool read = ReadScene();
  m_readFailed = !read;
  return read;
}

bool Model::ReadScene() {
  if (!m_scene) {
    KES_LOG_MESSAGE("Error reading model \"%s\".", m_path);
    return false;
  }
  TModelGraphics& g = GetModelGraphics();
  // A read that failed before may have left objects behind: start from nothing.
  ReleaseReadObjects();
  {
    // The wait cursor while the meshes are converted, put back on every way out of this block.
    TBusyCursor busy;
    if (!m_modelPicture) m_modelPicture = new TPictureIO();
    // Recreated on every read so that its size and format always match kModelTargetSize.
    if (m_modelTexture != -1) g.DeleteRenderTexture(*m_modelPicture, m_modelTexture);
    m_modelTexture = g.CreateRenderTexture(*m_modelPicture, kModelTargetSize, kModelTargetSize, 4, true);
    if (m_modelTexture == -1 || g.CheckLastError()) {
      KES_LOG_WARNING("Error setting up the main rendering buffer for model \"%s\".", m_path);
      return false;
    }
    glGetFloatv(GL_COLOR_CLEAR_VALUE, m_savedClearColour.data());

    // Seeds that any real vertex replaces; a scene with no vertices keeps them as they are.
    m_boundingMin = {1e10f, 1e10f, 1e10f};
    m_boundingMax = {-1e10f, -1e10f, -1e10f};
    ComputeBoundingBox(m_scene->mRootNode, m_boundingMin, m_boundingMax);

    // One place per scene mesh, so that drawing by scene index finds the right mesh; a skipped
    // mesh keeps an empty place.
    m_sceneMeshCount = static_cast<int>(m_scene->mNumMeshes);
    if (!ConvertSceneMeshes(*m_scene, m_path, m_meshes)) return false;
  }
  // The animator starts on animation 0; SetAnimation moves it later.
  if (m_scene->mAnimations && m_scene->mNumAnimations > 0) m_animator = std::make_unique<ModelAnimator>(m_scene, 0);
  // Failures from here on leave objects behind; the next Read releases them through
  // ReleaseReadObjects.
  if (!SetupMainRenderingBuffer()) return false;
  GenerateTextures();
  m_pDiffuseShader = CreateModelShader(TModelProgram::Diffuse);
  if (!m_pDiffuseShader || !m_pDiffuseShader->IsValid()) {
    KES_LOG_WARNING("Error creating shader m_pDiffuseShader for model \"%s\".", m_path);
    return false;
  }
  m_read = true;
  // Bumped only after every step succeeded, so users of the generation see a complete setup.
  ++m_setupGeneration;
  KES_LOG_MESSAGE("Model \"%s\" loaded successfully.", m_path);
  Update(0);
  return true;
}

bool Model::SetupMainRenderingBuffer() {
  // Every entry point used below is called without a null check, so Complete must hold first.
  if (!m_extensionsSupported || !Procs().Complete()) return false;
  // The renderer draws its frame into a target of its own: that binding is put back afterwards.
  GLint savedFrameBuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &savedFrameBuffer);
  Procs().genRenderbuffers(1, &m_colourRenderBuffer);
  Procs().bindRenderbuffer(GL_RENDERBUFFER_EXT, m_colourRenderBuffer);
  // Colour and depth are both 4-sample and the same size as the model texture. Drawing goes to the
  // multisample framebuffer, and the resolve framebuffer writes into m_modelTexture.
  Procs().renderbufferStorageMultisample(GL_RENDERBUFFER_EXT, 4, GL_RGBA8, kModelTargetSize, kModelTargetSize);
  Procs().genRenderbuffers(1, &m_depthRenderBuffer);
  Procs().bindRenderbuffer(GL_RENDERBUFFER_EXT, m_depthRenderBuffer);
  Procs().renderbufferStorageMultisample(GL_RENDERBUFFER_EXT, 4, GL_DEPTH_COMPONENT, kModelTargetSize,
                                         kModelTargetSize);

  Procs().genFramebuffers(1, &m_multisampleFrameBuffer);
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_multisampleFrameBuffer);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  Procs().framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                  m_colourRenderBuffer);
  Procs().framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                  m_depthRenderBuffer);

  Procs().genFramebuffers(1, &m_resolveFrameBuffer);
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, m_resolveFrameBuffer);
  Procs().framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               static_cast<GLuint>(m_modelTexture), 0);
  Procs().bindFramebuffer(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(savedFrameBuffer));
  if (GetModelGraphics().CheckLastError()) {
    KES_LOG_WARNING("Error setting up rendering targets for model \"%s\".", m_path);
    return false;
  }
  return true;
}

// Uploads to whatever texture is currently bound to GL_TEXTURE_2D, always as RGBA inside; only 3
// or 4 bytes per pixel are accepted.
bool UploadModelTexturePixels(const TPictureMEM& picture) {
  const int bpp = picture.GetBytesPerPixel();
  const int32_t width = picture.GetBufferWidth();
  const int32_t height = picture.GetBufferHeight();
  if (!picture.GetPixels() || (bpp != 3 && bpp != 4) || width <= 0 || height <= 0) return false;
  const GLenum format =
      bpp == 4 ? (picture.IsRGBOrder() ? GL_RGBA : GL_BGRA) : (picture.IsRGBOrder() ? GL_RGB : GL_BGR);
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
  const uint8_t* data = picture.GetPixels();
  std::vector<uint8_t> packed;
  // Rows top first, without padding: repack when the memory holds them otherwise.
  if (picture.IsBottomUp() || static_cast<size_t>(picture.GetPitch()) != rowBytes) {
    packed.resize(rowBytes * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* row = picture.GetRow(y);
      if (!row) return false;
      std::copy(row, row + rowBytes, packed.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<size_t>(y)));
    }
    data = packed.data();
  }
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Packed rows need not be multiples of 4 bytes (30 in the example above), so alignment is 1
  // during the upload and then set back.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, data);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return true;
}

void Model::GenerateTextures() {
  if (!m_extensionsSupported || !m_scene) return;
  // More files than materials loads none; fewer files are allowed, and the materials after them
  // get no texture.
  if (m_textureFiles.size() > m_scene->mNumMaterials) {
    KES_LOG_WARNING("The number of textures in the KED file and the model file \"%s\" differ.", m_path);
    return;
  }
  TModelGraphics& g = GetModelGraphics();
  for (const TUtf8String& file : m_textureFiles) {
    const std::wstring name = file.GetString();
    TPictureIO decoded;
    ModelTexture texture;
    if (!name.empty() && g.DecodePicture(decoded, name) && decoded.GetPixels()) {
      texture.picture = new TPictureIO();
      texture.texture = g.CreateRenderTexture(*texture.picture, decoded.GetBufferWidth(), decoded.GetBufferHeight(),
                                              decoded.GetBytesPerPixel(), true);
      if (texture.texture != -1) {
        UploadModelTexturePixels(decoded);
        // Mipmaps are made only when the entry point was fetched; without it the texture has level
        // 0 only.
        if (Procs().generateMipmap) Procs().generateMipmap(GL_TEXTURE_2D);
      }
    } else {
      KES_LOG_WARNING("The texture file \"%s\" of model \"%s\" was not found.", name, m_path);
    }
    // A file that did not load keeps its place (texture -1), so every later file stays with its
    // own material.
    m_textures.push_back(texture);
  }
}

// An animation already made for this index is shared instead of built again. m_useCount counts
// uses across all animations, not instances.
ModelAnimation* Model::CreateAnimation(int animationIndex) {
  for (ModelAnimation* animation : m_animations) {
    if (animation->GetAnimationIndex() == animationIndex) {
      animation->AddUse();
      ++m_useCount;
      return animation;
    }
  }
  ModelAnimation* animation = nullptr;
  const int count = (m_scene && m_scene->mAnimations) ? static_cast<int>(m_scene->mNumAnimations) : 0;
  if (animationIndex >= 0 && animationIndex < count && m_scene->mAnimations[animationIndex]) {
    const aiAnimation* a = m_scene->mAnimations[animationIndex];
    animation = new ModelAnimation(this, m_modelPicture, animationIndex, FromUtf8(a->mName.C_Str()), a->mDuration,
                                   a->mTicksPerSecond, m_path);
  } else {
    // An index outside the scene's animations gets a placeholder with index -1, duration 0 and 15
    // ticks per second.
    animation = new ModelAnimation(this, m_modelPicture, -1, std::wstring(), 0.0, 15.0, m_path);
  }
  m_animations.push_back(animation);
  animation->AddUse();
  ++m_useCount;
  return animation;
}

// An unknown pointer changes nothing and returns the current total. Otherwise the instance is
// deleted when its own uses reach 0, and the total drops by one: two uses of one animation give 1
// after the first release, with the instance kept.
int Model::ReleaseAnimation(ModelAnimation* animation) {
  auto it = std::find(m_animations.begin(), m_animations.end(), animation);
  if (it == m_animations.end()) return m_useCount;
  if (animation->RemoveUse() <= 0) {
    m_animations.erase(it);
    delete animation;
  }
  return --m_useCount;
}

void Model::SetAnimation(int index) {
  if (index == m_currentAnimationIndex) return;
  m_currentAnimationIndex = index;
  // The generation grows for any new index, even one the animator cannot take or when there is no
  // animator; only in-range indices reach the animator.
  ++m_setupGeneration;
  const int count = (m_scene && m_scene->mAnimations) ? static_cast<int>(m_scene->mNumAnimations) : 0;
  if (index >= 0 && index < count && m_animator) m_animator->SetAnimationIndex(index);
}
