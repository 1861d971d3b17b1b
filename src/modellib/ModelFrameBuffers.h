// The frame-buffer extension entry points through which models make, bind, blit and delete their
// render targets. Shared by every model; fetched again at every successful import.
#pragma once

#include <GL/glew.h>

struct TModelFrameBufferProcs {
  PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
  PFNGLBLITFRAMEBUFFEREXTPROC blitFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2D = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
  PFNGLGENERATEMIPMAPEXTPROC generateMipmap = nullptr;
  PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEEXTPROC renderbufferStorageMultisample = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;

  // Every entry point was found.
  bool Complete() const;
};

const TModelFrameBufferProcs& GetModelFrameBufferProcs();
// Looks every entry point up by name in the GL implementation; true when all were found.
bool FetchModelFrameBufferProcs();
