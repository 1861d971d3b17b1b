// Shared helpers of the skeletal animation runtime's tests: reading skeleton text through a loader
// that makes every attachment kind without a texture, and owning what a test reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/AttachmentLoader.h"
#include "ext/platforms/shared/spine/SkeletonData.h"
#include "ext/platforms/shared/spine/SkeletonJson.h"
#include "ext/platforms/shared/spine/extension.h"
#include "tests/support/TestUtil.h"

namespace spinetest {

inline spine::Attachment* CreatePlain(spine::AttachmentLoader* loader, spine::Skin*, int type, const char* name,
                                      const char*) {
  switch (type) {
    case spine::ATTACHMENT_REGION: {
      // An untrimmed picture of the attachment's size, so that the corners are finite.
      spine::RegionAttachment* region = spine::RegionAttachment::Create(name);
      region->regionWidth = region->regionFullWidth = 1;
      region->regionHeight = region->regionFullHeight = 1;
      return region;
    }
    case spine::ATTACHMENT_BOUNDING_BOX:
      return spine::BoundingBoxAttachment::Create(name);
    case spine::ATTACHMENT_MESH:
      return spine::MeshAttachment::Create(name);
    case spine::ATTACHMENT_SKINNED_MESH:
      return spine::SkinnedMeshAttachment::Create(name);
    default:
      loader->SetUnknownTypeError(type);
      return nullptr;
  }
}

// Reads skeleton text; data is null and error set when reading fails.
struct TRead {
  spine::AttachmentLoader* loader = nullptr;
  spine::SkeletonJson* json = nullptr;
  spine::SkeletonData* data = nullptr;
  std::string error;

  explicit TRead(const std::string& text) {
    loader = SPINE_NEW(spine::AttachmentLoader);
    spine::AttachmentLoader::Init(loader, spine::AttachmentLoader::Deinit, CreatePlain);
    json = spine::SkeletonJson::Create(loader);
    data = json->ReadSkeletonData(text.c_str());
    if (json->error) error = json->error;
  }
  ~TRead() {
    spine::SkeletonData::Dispose(data);
    spine::SkeletonJson::Dispose(json);
    spine::AttachmentLoader::Dispose(loader);
  }
  TRead(const TRead&) = delete;
  TRead& operator=(const TRead&) = delete;
};

// tests/data/spine/<name> as text.
inline std::string ReadFixture(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadAllBytes(TestDataPath("spine/" + name));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace spinetest
