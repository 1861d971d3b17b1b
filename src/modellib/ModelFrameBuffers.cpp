/*
 * Keeps one process-wide table of frame-buffer extension entry points, filled by
 * FetchModelFrameBufferProcs through SDL's GL lookup and read by GetModelFrameBufferProcs. Each
 * fetch overwrites every slot, so a name SDL cannot find leaves its slot null and Complete then
 * reports false.
 */
#include "modellib/ModelFrameBuffers.h"

#include <SDL.h>

namespace {

// Member defaults make every slot null until the first fetch, so Complete is false before it.
TModelFrameBufferProcs g_procs;

template <typename T>
void FetchProc(T& target, const char* name) {
  // T is deduced from the slot, and SDL's untyped pointer is cast to that function-pointer type.
  target = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

}  // namespace

bool TModelFrameBufferProcs::Complete() const {
  // All eleven slots must be non-null; one missing entry makes the whole table report incomplete.
  return genFramebuffers && bindFramebuffer && blitFramebuffer && deleteFramebuffers && deleteRenderbuffers &&
         framebufferTexture2D && genRenderbuffers && generateMipmap && bindRenderbuffer &&
         renderbufferStorageMultisample && framebufferRenderbuffer;
}

const TModelFrameBufferProcs& GetModelFrameBufferProcs() { return g_procs; }

bool FetchModelFrameBufferProcs() {
  FetchProc(g_procs.genFramebuffers, "glGenFramebuffersEXT");
  FetchProc(g_procs.bindFramebuffer, "glBindFramebufferEXT");
  FetchProc(g_procs.blitFramebuffer, "glBlitFramebufferEXT");
  FetchProc(g_procs.deleteFramebuffers, "glDeleteFramebuffersEXT");
  FetchProc(g_procs.deleteRenderbuffers, "glDeleteRenderbuffersEXT");
  FetchProc(g_procs.framebufferTexture2D, "glFramebufferTexture2DEXT");
  FetchProc(g_procs.genRenderbuffers, "glGenRenderbuffersEXT");
  FetchProc(g_procs.generateMipmap, "glGenerateMipmapEXT");
  FetchProc(g_procs.bindRenderbuffer, "glBindRenderbufferEXT");
  FetchProc(g_procs.renderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
  FetchProc(g_procs.framebufferRenderbuffer, "glFramebufferRenderbufferEXT");
  return g_procs.Complete();
}
