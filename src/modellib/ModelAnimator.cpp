/*
 * Poses a scene's node tree from one animation. The constructor maps each bone to the scene node
 * of its name, and SetAnimationIndex builds a private tree of ModelAnimationNode copies, ties each
 * copy to the channel of the same name and resets the per-channel key cursors. Update evaluates
 * every channel at a wrapped tick time into m_transforms, then Propagate walks the tree from the
 * root so that each global transform is the parent's global times the local. GetBoneMatrices,
 * called after Update, reuses m_transforms for one mesh's bone matrices, so the vector holds
 * channel transforms or bone matrices depending on which ran last.
 */
#include "modellib/ModelAnimator.h"

#include <cmath>
#include <cstring>

namespace {

// The key at or before t, starting the search at `start`; four keys are compared per step while
// that many remain.
template <typename Key>
unsigned FindKey(const Key* keys, unsigned count, unsigned start, double t) {
  // A cursor left over from a channel with more keys falls back to key 0; the result never passes
  // count - 1 and stays at the start key while t lies before the key after it.
  unsigned k = start < count ? start : 0;
  while (k + 4 < count && t >= keys[k + 4].mTime) k += 4;
  while (k + 1 < count && t >= keys[k + 1].mTime) ++k;
  return k;
}

// The length of the segment from key k to the following key (wrapping to key 0 over the end).
template <typename Key>
double SegmentLength(const Key* keys, unsigned count, unsigned k, unsigned& next, double duration) {
  next = (k + 1) % count;
  double diff = keys[next].mTime - keys[k].mTime;
  // Across the wrap the difference is negative and the duration is added: keys at 0, 10 and 20 in
  // a duration of 30 give 10 ticks from key 2 back to key 0. With one key, next equals k and the
  // length is 0.
  if (diff < 0.0) diff += duration;
  return diff;
}

}  // namespace

ModelAnimator::ModelAnimator(const aiScene* scene, int animationIndex) : m_scene(scene) {
  if (scene && scene->mRootNode) {
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      if (!mesh || !mesh->mBones) continue;
      for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        if (!bone) continue;
        // Keyed by the address of this bone's own name storage, so GetBoneMatrices finds it only
        // through the same aiBone, not through an equal name; a bone whose node is not found maps
        // to null, and GetGlobalTransform answers null with identity.
        m_bones[&bone->mName] = FindNode(scene->mRootNode, bone->mName);
      }
    }
  }
  SetAnimationIndex(animationIndex);
}

ModelAnimator::~ModelAnimator() = default;

const aiNode* ModelAnimator::FindNode(const aiNode* node, const aiString& name) {
  if (!node) return nullptr;
  // Names compare by length and bytes, so no terminator is needed; the search is depth-first and
  // the first match in child order wins.
  if (node->mName.length == name.length && std::memcmp(node->mName.data, name.data, name.length) == 0) return node;
  for (unsigned i = 0; i < node->mNumChildren; ++i)
    if (const aiNode* found = FindNode(node->mChildren[i], name)) return found;
  return nullptr;
}

void ModelAnimator::SetAnimationIndex(int index) {
  if (index == m_animationIndex && m_root) return;
  m_root.reset();
  m_cursors.clear();
  m_nodes.clear();
  m_lastTime = 0.0;
  m_animation = nullptr;
  // Stays -1 when the scene has no animations, which makes Update return 0 at once.
  m_animationIndex = -1;
  if (!m_scene) return;
  const int count = m_scene->mAnimations ? static_cast<int>(m_scene->mNumAnimations) : 0;
  if (count > 0) {
    // Any out-of-range index, negative ones included, selects animation 0: with 3 animations,
    // index 5 plays animation 0.
    m_animationIndex = (index >= 0 && index < count) ? index : 0;
    m_animation = m_scene->mAnimations[m_animationIndex];
  }
  // The tree is built even without an animation, so GetGlobalTransform still answers with the
  // scene's rest transforms.
  if (m_scene->mRootNode) m_root = BuildNode(m_scene->mRootNode, nullptr);
  if (m_animation) m_cursors.assign(m_animation->mNumChannels, {0u, 0u, 0u});
}

std::unique_ptr<ModelAnimationNode> ModelAnimator::BuildNode(const aiNode* sceneNode, ModelAnimationNode* parent) {
  auto node = std::make_unique<ModelAnimationNode>();
  node->name.assign(sceneNode->mName.data, sceneNode->mName.length);
  node->parent = parent;
  m_nodes[sceneNode] = node.get();
  node->localTransform = sceneNode->mTransformation;
  // At build time every ancestor still holds its scene transformation, so this walk gives the rest
  // pose before any Update.
  ComputeGlobal(*node);
  if (m_animation) {
    for (unsigned c = 0; c < m_animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = m_animation->mChannels[c];
      if (channel && channel->mNodeName.length == sceneNode->mName.length &&
          std::memcmp(channel->mNodeName.data, sceneNode->mName.data, sceneNode->mName.length) == 0) {
        node->channelIndex = static_cast<int>(c);
        break;
      }
    }
  }
  for (unsigned i = 0; i < sceneNode->mNumChildren; ++i)
    if (sceneNode->mChildren[i]) node->children.push_back(BuildNode(sceneNode->mChildren[i], node.get()));
  return node;
}

void ModelAnimator::ComputeGlobal(ModelAnimationNode& node) {
  node.globalTransform = node.localTransform;
  for (const ModelAnimationNode* p = node.parent; p; p = p->parent)
    node.globalTransform = p->localTransform * node.globalTransform;
}

int ModelAnimator::Update(int timeMs, double ticksPerSecond) {
  // The negated comparison also turns away a NaN duration; nothing is posed then.
  if (!m_animation || m_animationIndex < 0 || !(m_animation->mDuration > 0.0)) return 0;
  const double duration = m_animation->mDuration;
  // Milliseconds to ticks: 2000 ms at 25 ticks per second is 50 ticks, which the fmod below wraps
  // to 10 for a duration of 40.
  double t = (static_cast<double>(timeMs) / 1000.0) * (ticksPerSecond != 0.0 ? ticksPerSecond : 15.0);
  t = std::fmod(t, duration);
  const unsigned channels = m_animation->mNumChannels;
  // GetBoneMatrices leaves the vector at a mesh's bone count, so it is sized back to the channel
  // count here.
  if (m_transforms.size() != channels) m_transforms.resize(channels);
  if (m_cursors.size() != channels) m_cursors.assign(channels, {0u, 0u, 0u});
  // When time went back (the animation wrapped, or a smaller time was given), the cursors lie past
  // t, so each search restarts at key 0.
  const bool forward = t >= m_lastTime;
  int frame = 0;

  for (unsigned i = 0; i < channels; ++i) {
    const aiNodeAnim* channel = m_animation->mChannels[i];
    std::array<unsigned, 3>& cursor = m_cursors[i];
    aiVector3D position(0, 0, 0);
    aiQuaternion rotation;
    aiVector3D scaling(1, 1, 1);
    if (!channel) {
      m_transforms[i] = aiMatrix4x4();
      continue;
    }

    if (channel->mNumPositionKeys > 0 && channel->mPositionKeys) {
      const aiVectorKey* keys = channel->mPositionKeys;
      const unsigned n = channel->mNumPositionKeys;
      const unsigned k = FindKey(keys, n, forward ? cursor[0] : 0u, t);
      unsigned next = 0;
      const double diff = SegmentLength(keys, n, k, next, duration);
      if (diff > 0.0) {
        // Linear blend across the segment: keys at 10 and 20 with t = 12.5 give a factor of 0.25.
        const auto factor = static_cast<ai_real>((t - keys[k].mTime) / diff);
        position = keys[k].mValue + (keys[next].mValue - keys[k].mValue) * factor;
      } else {
        // A zero-length segment (one key, or two keys at the same time) holds the key's value.
        position = keys[k].mValue;
      }
      cursor[0] = k;
      // Overwritten per channel, so the returned frame is the position key of the last channel
      // that has position keys.
      frame = static_cast<int>(k);
    }

    if (channel->mNumRotationKeys > 0 && channel->mRotationKeys) {
      const aiQuatKey* keys = channel->mRotationKeys;
      const unsigned n = channel->mNumRotationKeys;
      const unsigned k = FindKey(keys, n, forward ? cursor[1] : 0u, t);
      unsigned next = 0;
      const double diff = SegmentLength(keys, n, k, next, duration);
      if (diff > 0.0) {
        const auto factor = static_cast<ai_real>((t - keys[k].mTime) / diff);
        aiQuaternion::Interpolate(rotation, keys[k].mValue, keys[next].mValue, factor);
      } else {
        rotation = keys[k].mValue;
      }
      cursor[1] = k;
    }

    if (channel->mNumScalingKeys > 0 && channel->mScalingKeys) {
      // Scaling takes the key at or before t without blending toward the next one.
      const unsigned k = FindKey(channel->mScalingKeys, channel->mNumScalingKeys, forward ? cursor[2] : 0u, t);
      scaling = channel->mScalingKeys[k].mValue;
      cursor[2] = k;
    }

    // The rotation's columns are scaled by the scaling factors and the position goes into the
    // fourth column, giving translation times rotation times scaling.
    aiMatrix4x4 m(rotation.GetMatrix());
    m.a1 *= scaling.x;
    m.b1 *= scaling.x;
    m.c1 *= scaling.x;
    m.a2 *= scaling.y;
    m.b2 *= scaling.y;
    m.c2 *= scaling.y;
    m.a3 *= scaling.z;
    m.b3 *= scaling.z;
    m.c3 *= scaling.z;
    m.a4 = position.x;
    m.b4 = position.y;
    m.c4 = position.z;
    m_transforms[i] = m;
  }
  m_lastTime = t;
  // Runs after every channel is evaluated, since Propagate copies m_transforms into the nodes.
  if (m_root) Propagate(*m_root);
  return frame;
}

void ModelAnimator::Propagate(ModelAnimationNode& node) {
  // A node without a channel keeps its current local transform, which for it stays the scene's
  // transformation set in BuildNode.
  if (node.channelIndex >= 0 && static_cast<size_t>(node.channelIndex) < m_transforms.size())
    node.localTransform = m_transforms[static_cast<size_t>(node.channelIndex)];
  // The parent's global transform is final by now: one multiplication instead of the ancestor walk.
  node.globalTransform = node.parent ? node.parent->globalTransform * node.localTransform : node.localTransform;
  for (auto& child : node.children) Propagate(*child);
}

const aiMatrix4x4& ModelAnimator::GetGlobalTransform(const aiNode* node) const {
  auto it = m_nodes.find(node);
  return it == m_nodes.end() ? m_identity : it->second->globalTransform;
}

const std::vector<aiMatrix4x4>& ModelAnimator::GetBoneMatrices(const aiNode* node, unsigned meshIndex) {
  // A mesh index the node lacks, or one beyond the scene, returns the vector unchanged; DrawNode
  // and ComputeRenderRect then skip the mesh when the size differs from its bone count.
  if (!node || !m_scene || meshIndex >= node->mNumMeshes || node->mMeshes[meshIndex] >= m_scene->mNumMeshes)
    return m_transforms;
  const aiMesh* mesh = m_scene->mMeshes[node->mMeshes[meshIndex]];
  const unsigned boneCount = (mesh && mesh->mBones) ? mesh->mNumBones : 0;
  // Existing entries are reset before the resize and new ones start as identity, so a null bone
  // leaves identity in its slot.
  for (aiMatrix4x4& m : m_transforms) m = aiMatrix4x4();
  m_transforms.resize(boneCount);
  aiMatrix4x4 meshInverse = GetGlobalTransform(node);
  meshInverse.Inverse();
  for (unsigned b = 0; b < boneCount; ++b) {
    const aiBone* bone = mesh->mBones[b];
    if (!bone) continue;
    auto it = m_bones.find(&bone->mName);
    const aiMatrix4x4& boneGlobal = it == m_bones.end() ? m_identity : GetGlobalTransform(it->second);
    // Offset first, then the posed bone node, then the inverse of the mesh node's global
    // transform.
    m_transforms[b] = meshInverse * boneGlobal * bone->mOffsetMatrix;
  }
  return m_transforms;
}
