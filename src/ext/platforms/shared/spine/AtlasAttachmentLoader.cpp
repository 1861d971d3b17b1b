/*
 * Creates attachments for the skeleton reader from an atlas. Bounding boxes need no texture.
 * Region, mesh and skinned mesh attachments look up the atlas region named by their path and copy
 * its texture coordinates, rotation, offsets and sizes. Create installs CreateAtlasAttachment as
 * the create operation and the shared AttachmentLoader::Deinit as dispose. Disposing the loader
 * therefore frees its error texts and operation table but not the atlas. The region stored as
 * rendererObject points into that atlas.
 */
#include "ext/platforms/shared/spine/AtlasAttachmentLoader.h"

#include "ext/platforms/shared/spine/Atlas.h"
#include "ext/platforms/shared/spine/Attachment.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// Copies a region's data into either mesh kind, since both have the same region fields. UpdateUVs
// reads these fields, so it gives the region's texture coordinates only when called after this
// copy.
template <class T>
void TakeRegion(T* mesh, const AtlasRegion* region) {
  mesh->rendererObject = const_cast<AtlasRegion*>(region);
  mesh->regionU = region->uLeft;
  mesh->regionV = region->vTop;
  mesh->regionU2 = region->uRight;
  mesh->regionV2 = region->vBottom;
  mesh->regionRotate = region->rotate;
  mesh->regionOffsetX = region->offsetX;
  mesh->regionOffsetY = region->offsetY;
  mesh->regionWidth = region->width;
  mesh->regionHeight = region->height;
  mesh->regionFullWidth = region->fullWidth;
  mesh->regionFullHeight = region->fullHeight;
}

Attachment* CreateAtlasAttachment(AttachmentLoader* loader, Skin*, int type, const char* name, const char* path) {
  auto* self = static_cast<AtlasAttachmentLoader*>(loader);
  // Bounding boxes are handled before any lookup because they need no region, so they are made
  // even when the loader has no atlas.
  if (type == ATTACHMENT_BOUNDING_BOX) return BoundingBoxAttachment::Create(name);
  if (type != ATTACHMENT_REGION && type != ATTACHMENT_MESH && type != ATTACHMENT_SKINNED_MESH) {
    loader->SetUnknownTypeError(type);
    return nullptr;
  }
  // A null atlas is treated like a missing region and gives the same "Region not found" error.
  // FindRegion returns the first region with exactly this name.
  const AtlasRegion* region = self->atlas ? self->atlas->FindRegion(path) : nullptr;
  if (!region) {
    loader->SetError("Region not found: ", path);
    return nullptr;
  }
  switch (type) {
    case ATTACHMENT_REGION: {
      RegionAttachment* attachment = RegionAttachment::Create(name);
      attachment->rendererObject = const_cast<AtlasRegion*>(region);
      // The quad's texture coordinates are set here from the region. Its corner offsets come from
      // UpdateOffset, which this code does not call.
      attachment->SetUVs(region->uLeft, region->vTop, region->uRight, region->vBottom, region->rotate);
      attachment->regionOffsetX = region->offsetX;
      attachment->regionOffsetY = region->offsetY;
      attachment->regionWidth = region->width;
      attachment->regionHeight = region->height;
      attachment->regionFullWidth = region->fullWidth;
      attachment->regionFullHeight = region->fullHeight;
      return attachment;
    }
    case ATTACHMENT_MESH: {
      MeshAttachment* attachment = MeshAttachment::Create(name);
      TakeRegion(attachment, region);
      return attachment;
    }
    // Only ATTACHMENT_SKINNED_MESH reaches here, because the type check above lets just the three
    // region-backed kinds through.
    default: {
      SkinnedMeshAttachment* attachment = SkinnedMeshAttachment::Create(name);
      TakeRegion(attachment, region);
      return attachment;
    }
  }
}

}  // namespace

AtlasAttachmentLoader* AtlasAttachmentLoader::Create(Atlas* atlas) {
  AtlasAttachmentLoader* self = SPINE_NEW(AtlasAttachmentLoader);
  AttachmentLoader::Init(self, AttachmentLoader::Deinit, CreateAtlasAttachment);
  self->atlas = atlas;
  return self;
}

}  // namespace spine
