// ModelAnimator: plays one skeletal animation of an imported model scene. For a time in
// milliseconds it evaluates every channel of the animation into a local node transform, carries the
// transforms down a private copy of the scene's node tree, and builds the bone matrices of a mesh
// for the skinning program. The scene is read, never changed. Main thread only.
#pragma once

#include <assimp/anim.h>
#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One node of the animator's copy of the scene's node tree.
struct ModelAnimationNode {
  std::string name;
  ModelAnimationNode* parent = nullptr;
  std::vector<std::unique_ptr<ModelAnimationNode>> children;
  aiMatrix4x4 localTransform;   // the scene node's transformation, or the channel's evaluated one
  aiMatrix4x4 globalTransform;  // ancestors' locals times the local transform
  int channelIndex = -1;        // the animation channel that moves this node, -1 for none
};

class ModelAnimator {
 public:
  // Maps every bone of every mesh to the scene node of its name, then chooses the animation.
  ModelAnimator(const aiScene* scene, int animationIndex);
  ~ModelAnimator();
  ModelAnimator(const ModelAnimator&) = delete;
  ModelAnimator& operator=(const ModelAnimator&) = delete;

  // Nothing for the current index; otherwise rebuilds the node tree for the scene's animation of
  // that index (animation 0 when the index lies outside the scene's animations) and restarts the
  // key search.
  void SetAnimationIndex(int index);
  int GetAnimationIndex() const { return m_animationIndex; }

  // Poses the nodes for the time (ms x ticks per second / 1000, 15 ticks per second for 0, wrapped
  // into the animation's duration). Returns the position-key index of the last channel with
  // position keys (the frame number), 0 when there is none or no animation to play.
  int Update(int timeMs, double ticksPerSecond);

  // The bone matrices of the node's mesh (index within the node): mesh-space inverse of the node,
  // times the bone node's global transform, times the bone's offset. For an index the node does not
  // have, the vector is returned as it is (after Update it holds the channel transforms).
  const std::vector<aiMatrix4x4>& GetBoneMatrices(const aiNode* node, unsigned meshIndex);

  // The global transform of the animator's node for a scene node (identity when unknown).
  const aiMatrix4x4& GetGlobalTransform(const aiNode* node) const;
  double GetLastTime() const { return m_lastTime; }

 private:
  std::unique_ptr<ModelAnimationNode> BuildNode(const aiNode* sceneNode, ModelAnimationNode* parent);
  static void ComputeGlobal(ModelAnimationNode& node);
  void Propagate(ModelAnimationNode& node);
  static const aiNode* FindNode(const aiNode* node, const aiString& name);

  std::map<const aiNode*, ModelAnimationNode*> m_nodes;
  std::map<const aiString*, const aiNode*> m_bones;  // by the bone's name storage
  double m_lastTime = 0.0;
  std::vector<std::array<unsigned, 3>> m_cursors;  // position, rotation, scaling key per channel
  std::vector<aiMatrix4x4> m_transforms;
  aiMatrix4x4 m_identity;
  const aiScene* m_scene = nullptr;
  std::unique_ptr<ModelAnimationNode> m_root;
  int m_animationIndex = -1;
  const aiAnimation* m_animation = nullptr;
};
