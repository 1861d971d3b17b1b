// The attachment loader that takes texture regions from an atlas: regions and meshes get the
// region named by their path ("Region not found: " when there is none).
#pragma once

#include "ext/platforms/shared/spine/AttachmentLoader.h"

namespace spine {

struct Atlas;

struct AtlasAttachmentLoader : AttachmentLoader {
  Atlas* atlas;  // not owned

  static AtlasAttachmentLoader* Create(Atlas* atlas);
};

}  // namespace spine
