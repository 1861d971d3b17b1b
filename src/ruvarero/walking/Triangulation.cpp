// The triangulation runs the GLU tessellator (no GL context needed). With an edge-flag callback
// installed it hands out separate triangles only; crossing edges and coincident points get new
// vertices through the combine callback.
#include "ruvarero/walking/Triangulation.h"

#include <GL/glu.h>

#include <array>
#include <deque>

#include "baselib/Log.h"

namespace {

// Shared state handed to every callback as the polygon data. A deque keeps element addresses valid
// across push_back, so the pointers given to the tessellator and those collected in corners stay
// usable until the state is destroyed. Only the first reported error is kept.
struct TTessState {
  std::deque<std::array<GLdouble, 3>> vertices;  // stable addresses for the tessellator
  std::vector<const GLdouble*> corners;          // corners of the triangles, three per triangle
  GLenum error = 0;
};

// No-op callbacks. Because an edge-flag callback is installed, every primitive is a plain
// triangle, so begin and end carry no information and the corners can be grouped in threes.
void GLAPIENTRY OnBegin(GLenum, void*) {}
void GLAPIENTRY OnEnd(void*) {}
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

// Receives the data pointer given with each vertex. That pointer is either an input point from
// AddContour or a combine result, and both live in state.vertices.
void GLAPIENTRY OnVertex(void* vertex, void* data) {
  static_cast<TTessState*>(data)->corners.push_back(static_cast<const GLdouble*>(vertex));
}

// Creates a vertex where edges cross or points coincide. Only the position is kept, so the
// neighbours and weights go unused. The new vertex is stored in the deque and its address is
// returned through out.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* /*neighbours*/[4], GLfloat /*weights*/[4], void** out, void* data) {
  auto* state = static_cast<TTessState*>(data);
  state->vertices.push_back({coords[0], coords[1], coords[2]});
  *out = state->vertices.back().data();
}

void GLAPIENTRY OnError(GLenum error, void* data) {
  auto* state = static_cast<TTessState*>(data);
  if (state->error == 0) state->error = error;
}

// gluTessCallback takes a single generic function-pointer type, so each typed callback is cast to
// it.
template <typename F>
_GLUfuncptr Callback(F function) {
  return reinterpret_cast<_GLUfuncptr>(function);
}

// Copies each point into the deque with z = 0. The same address is passed as location and as data,
// so OnVertex gets these coordinates back.
void AddContour(GLUtesselator* tess, TTessState& state, const TPolygon& polygon) {
  gluTessBeginContour(tess);
  for (const TPoint& p : polygon) {
    state.vertices.push_back({static_cast<GLdouble>(p.x), static_cast<GLdouble>(p.y), 0.0});
    GLdouble* v = state.vertices.back().data();
    gluTessVertex(tess, v, v);
  }
  gluTessEndContour(tess);
}

}  // namespace

bool TriangulatePolygon(const TPolygon& outer, const std::vector<const TPolygon*>& holes,
                        std::vector<TTriangle>& triangles) {
  // A polygon with fewer than three points succeeds with nothing appended.
  if (outer.size() < 3) return true;  // encloses nothing
  GLUtesselator* tess = gluNewTess();
  if (!tess) {
    KES_LOG_ERROR("Can't create a tessellator for a polygon of %d points", static_cast<int>(outer.size()));
    return false;
  }
  TTessState state;
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, Callback(&OnBegin));
  gluTessCallback(tess, GLU_TESS_END_DATA, Callback(&OnEnd));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, Callback(&OnEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, Callback(&OnVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, Callback(&OnCombine));
  gluTessCallback(tess, GLU_TESS_ERROR_DATA, Callback(&OnError));
  // The odd winding rule matches the even-odd rule used by the area containment test, so a hole
  // nested inside another hole is walkable again.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
  gluTessNormal(tess, 0.0, 0.0, 1.0);

  // Passing &state here is what the *_DATA callbacks receive as their last argument.
  gluTessBeginPolygon(tess, &state);
  AddContour(tess, state, outer);
  for (const TPolygon* hole : holes) {
    // A hole of fewer than three points encloses nothing and changes no region.
    if (hole && hole->size() >= 3) AddContour(tess, state, *hole);
  }
  gluTessEndPolygon(tess);
  // Deleting the tessellator before the corners are read is fine: they point into state.vertices,
  // not into tessellator memory.
  gluDeleteTess(tess);

  // On error, nothing is appended, even though some corners may already have been collected.
  if (state.error != 0) {
    const auto* text = reinterpret_cast<const char*>(gluErrorString(state.error));
    KES_LOG_ERROR("Triangulation of a polygon of %d points with %d holes failed: %s",
                  static_cast<int>(outer.size()), static_cast<int>(holes.size()), text ? text : "unknown error");
    return false;
  }
  // The i + 2 bound ignores any incomplete trailing group of corners.
  for (size_t i = 0; i + 2 < state.corners.size(); i += 3) {
    const GLdouble* a = state.corners[i];
    const GLdouble* b = state.corners[i + 1];
    const GLdouble* c = state.corners[i + 2];
    const TTriangle t = MakeTriangle({a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]});
    if (t.area != 0.0) triangles.push_back(t);
  }
  return true;
}
