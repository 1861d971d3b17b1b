/*
 * Keyframed animation: an Animation owns a growable array of timelines, and Mix wraps the times by
 * the duration when looping, then hands each timeline the interval from lastTime to time and a
 * blend weight alpha. Each timeline kind keeps its keys in a flat float array of fixed-stride
 * records (time first, then values) and carries an ops table whose apply and dispose entries
 * Timeline::Apply and Timeline::Dispose call. A Create function sizes the arrays for a key count;
 * SetFrame then fills each key. Blending kinds locate the segment around the time with a binary
 * search and shape its percent through per-segment curves. Switching kinds (attachment, flip,
 * events) act only on keys crossed since lastTime.
 */
#include "ext/platforms/shared/spine/Animation.h"

#include <cmath>
#include <cstring>

#include "ext/platforms/shared/spine/Bone.h"
#include "ext/platforms/shared/spine/BoneData.h"
#include "ext/platforms/shared/spine/EventData.h"
#include "ext/platforms/shared/spine/IkConstraint.h"
#include "ext/platforms/shared/spine/Skeleton.h"
#include "ext/platforms/shared/spine/Slot.h"
#include "ext/platforms/shared/spine/extension.h"

namespace spine {

namespace {

// Curve type codes kept in slot 0 of each segment's curve block; a block is kCurveSize floats, the
// type followed by nine (x, y) samples.
constexpr int kCurveLinear = 0;
constexpr int kCurveStepped = 1;
constexpr int kCurveBezier = 2;
constexpr int kCurveSize = 19;
// Stands for "after every key" when a loop has wrapped.
constexpr float kAfterEverything = 2147483648.0f;

// Index of the first key whose time is greater than t (t lies before the last key).
int BinarySearch(const float* frames, int count, float t, int stride) {
  // Searches key indices 0..high by comparing t with the time of the following key. Example,
  // stride 2, times 0, 1, 2, 3 (count 8), t 1.5: high 2, current 1, 1.5 < 2 gives high 1; current
  // 0, 1.5 >= 1 gives low 1; returns 4, the time index of key 2.
  int high = count / stride - 2;
  // With two keys or fewer, key 1 is the only key that can follow t, since callers handle t at or
  // after the last key themselves.
  if (high <= 0) return stride;
  int low = 0;
  int current = high >> 1;
  while (true) {
    if (t >= frames[(current + 1) * stride])
      low = current + 1;
    else
      high = current;
    // The result is a frames index (the start of key low+1's record), not a key number.
    if (low == high) return (low + 1) * stride;
    current = (low + high) >> 1;
  }
}

// The key at or before t (index of its time), for keys of one float each.
int KeyAtOrBefore(const float* frames, int count, float t) {
  // Example: times 0, 1, 2 and t 1.5: the search returns 2, so key 1 is chosen; t 2 or more takes
  // key 2 directly.
  if (t >= frames[count - 1]) return count - 1;
  return BinarySearch(frames, count, t, 1) - 1;
}

// Into [-180, 180]; values far outside are first reduced at once.
float WrapDegrees(float amount) {
  // One fmod step keeps the loops below short for huge inputs; 720190 becomes 190, then -170.
  if (amount > 360000.0f || amount < -360000.0f) amount = std::fmod(amount, 360.0f);
  while (amount > 180) amount -= 360;
  while (amount < -180) amount += 360;
  return amount;
}

float Clamp01(float p) { return p < 0 ? 0 : (p > 1 ? 1 : p); }

// frame is the time index of the later key, so frames[frame - stride] is the earlier key's time.
// Example: times 1 and 3, t 1.5: 1 - (-1.5 / -2) = 0.25. The segment number frame / stride - 1
// selects the curve between those keys.
float SegmentPercent(const CurveTimeline* self, const float* frames, int frame, int stride, float t) {
  const float frameTime = frames[frame];
  const float percent = Clamp01(1 - (t - frameTime) / (frames[frame - stride] - frameTime));
  return self->GetCurvePercent(frame / stride - 1, percent);
}

// --- numeric kinds --------------------------------------------------------------------------

void DisposeNumeric(Timeline* base) {
  // Frees the arrays before the struct that points to them; the timeline is unusable afterwards.
  auto* self = static_cast<NumericTimeline*>(base);
  SPINE_FREE(self->curves);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

// Records are (time, angle) pairs, stride 2.
void ApplyRotate(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const NumericTimeline*>(base);
  const float* frames = self->frames;
  const int n = self->framesCount;
  // Nothing happens with no key or before the first key's time.
  if (n < 2 || time < frames[0]) return;
  Bone* bone = skeleton->bones[self->index];
  if (time >= frames[n - 2]) {
    // The target is setup rotation plus key angle; wrapping takes the short way from the current
    // rotation. Example: setup 10, key 170, current -170: 350 wraps to -10, so alpha 1 gives -180.
    const float amount = WrapDegrees(bone->data->rotation + frames[n - 1] - bone->rotation);
    bone->rotation += amount * alpha;
    return;
  }
  const int frame = BinarySearch(frames, n, time, 2);
  const float previous = frames[frame - 1];
  const float percent = SegmentPercent(self, frames, frame, 2, time);
  // Wrapping the delta interpolates the shorter way: keys 170 and -170 give a delta of 20, not
  // -340.
  const float delta = WrapDegrees(frames[frame + 1] - previous);
  const float amount = WrapDegrees(bone->data->rotation + (previous + delta * percent) - bone->rotation);
  bone->rotation += amount * alpha;
}

// The (x, y) value of a three-float key timeline at time (time at or after the first key).
void PairAt(const NumericTimeline* self, float time, float* x, float* y) {
  const float* frames = self->frames;
  const int n = self->framesCount;
  if (time >= frames[n - 3]) {
    *x = frames[n - 2];
    *y = frames[n - 1];
    return;
  }
  const int frame = BinarySearch(frames, n, time, 3);
  const float percent = SegmentPercent(self, frames, frame, 3, time);
  const float px = frames[frame - 2], py = frames[frame - 1];
  *x = px + (frames[frame + 1] - px) * percent;
  *y = py + (frames[frame + 2] - py) * percent;
}

void ApplyTranslate(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const NumericTimeline*>(base);
  // The guard also keeps PairAt's precondition: at least one key and time not before it.
  if (self->framesCount < 3 || time < self->frames[0]) return;
  Bone* bone = skeleton->bones[self->index];
  float x, y;
  PairAt(self, time, &x, &y);
  // Translation is an offset from the setup position, moved toward by the alpha fraction.
  bone->x += (bone->data->x + x - bone->x) * alpha;
  bone->y += (bone->data->y + y - bone->y) * alpha;
}

void ApplyScale(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const NumericTimeline*>(base);
  if (self->framesCount < 3 || time < self->frames[0]) return;
  Bone* bone = skeleton->bones[self->index];
  float x, y;
  PairAt(self, time, &x, &y);
  // Scale multiplies the setup scale, unlike translation which adds to it.
  bone->scaleX += (bone->data->scaleX * x - bone->scaleX) * alpha;
  bone->scaleY += (bone->data->scaleY * y - bone->scaleY) * alpha;
}

// Records are (time, r, g, b, a), stride 5.
void ApplyColor(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const NumericTimeline*>(base);
  const float* frames = self->frames;
  const int n = self->framesCount;
  if (n < 5 || time < frames[0]) return;
  float v[4];
  if (time >= frames[n - 5]) {
    for (int i = 0; i < 4; ++i) v[i] = frames[n - 4 + i];
  } else {
    const int frame = BinarySearch(frames, n, time, 5);
    const float percent = SegmentPercent(self, frames, frame, 5, time);
    for (int i = 0; i < 4; ++i) {
      const float previous = frames[frame - 4 + i];
      v[i] = previous + (frames[frame + 1 + i] - previous) * percent;
    }
  }
  Slot* slot = skeleton->slots[self->index];
  // Pointers to the four channels let one loop write them all.
  float* colour[4] = {&slot->r, &slot->g, &slot->b, &slot->a};
  for (int i = 0; i < 4; ++i) {
    // Below full weight the colour is blended; at 1 or more it is set exactly.
    if (alpha < 1)
      *colour[i] += (v[i] - *colour[i]) * alpha;
    else
      *colour[i] = v[i];
  }
}

// Records are (time, mix, bend direction stored as a float), stride 3.
void ApplyIk(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const NumericTimeline*>(base);
  const float* frames = self->frames;
  const int n = self->framesCount;
  // An index outside the skeleton's IK constraints makes the timeline do nothing.
  if (n < 3 || time < frames[0] || self->index < 0 || self->index >= skeleton->ikConstraintsCount) return;
  IkConstraint* constraint = skeleton->ikConstraints[self->index];
  if (time >= frames[n - 3]) {
    constraint->mix += (frames[n - 2] - constraint->mix) * alpha;
    // Bend direction is never interpolated or weighted by alpha; only mix is blended.
    constraint->bendDirection = static_cast<int>(frames[n - 1]);
    return;
  }
  const int frame = BinarySearch(frames, n, time, 3);
  const float percent = SegmentPercent(self, frames, frame, 3, time);
  const float previousMix = frames[frame - 2];
  const float mix = previousMix + (frames[frame + 1] - previousMix) * percent;
  constraint->mix += (mix - constraint->mix) * alpha;
  // frames[frame - 1] is the earlier key's bend direction, so it changes only once the next key's
  // time is reached.
  constraint->bendDirection = static_cast<int>(frames[frame - 1]);
}

// Each table pairs an apply with the dispose matching the timeline's layout; Create stores a
// pointer to it.
const TimelineOps kRotateOps{ApplyRotate, DisposeNumeric};
const TimelineOps kTranslateOps{ApplyTranslate, DisposeNumeric};
const TimelineOps kScaleOps{ApplyScale, DisposeNumeric};
const TimelineOps kColorOps{ApplyColor, DisposeNumeric};
const TimelineOps kIkOps{ApplyIk, DisposeNumeric};

template <class T>
T* CreateNumeric(int type, const TimelineOps* ops, int keys, int stride) {
  // Example: 4 keys at stride 3 give 12 frames, 3 segments and 57 curve floats.
  T* self = SPINE_NEW(T);
  self->type = type;
  self->ops = ops;
  // One or zero keys give no segments; GetCurvePercent then returns the percent unchanged through
  // its range check.
  self->segmentsCount = keys > 1 ? keys - 1 : 0;
  self->curves = SPINE_NEW_ARRAY(float, self->segmentsCount * kCurveSize);
  self->framesCount = keys * stride;
  self->frames = SPINE_NEW_ARRAY(float, self->framesCount);
  return self;
}

// --- attachment and flip ----------------------------------------------------------------------

// The time handling that attachment and flip keys share: the key to show, or -1 for nothing.
int SwitchKey(const float* frames, int n, float lastTime, float time) {
  if (n < 1) return -1;
  // Before the first key: a wrapped play (lastTime past time) still reaches the last key via
  // kAfterEverything; otherwise nothing to show.
  if (time < frames[0]) {
    if (lastTime > time)
      time = kAfterEverything;
    else
      return -1;
  }
  // After a wrap, -1 makes every key up to time count as newly crossed.
  if (lastTime > time) lastTime = -1;
  const int frame = KeyAtOrBefore(frames, n, time);
  // A key already passed at lastTime is not applied again. Example: keys 0, 1, 2, lastTime 1.2,
  // time 1.8: key 1 is older than 1.2, so nothing changes.
  if (frames[frame] < lastTime) return -1;
  return frame;
}

void ApplyAttachment(const Timeline* base, Skeleton* skeleton, float lastTime, float time, EventList*, float) {
  auto* self = static_cast<const AttachmentTimeline*>(base);
  const int frame = SwitchKey(self->frames, self->framesCount, lastTime, time);
  if (frame < 0) return;
  // A null name clears the slot's attachment; otherwise the attachment is looked up by slot index
  // and name.
  const char* name = self->attachmentNames[frame];
  skeleton->slots[self->slotIndex]->SetAttachment(
      name ? skeleton->GetAttachmentForSlotIndex(self->slotIndex, name) : nullptr);
}

void DisposeAttachment(Timeline* base) {
  auto* self = static_cast<AttachmentTimeline*>(base);
  // Each name is the timeline's own copy made in SetFrame.
  for (int i = 0; i < self->framesCount; ++i) SPINE_FREE(self->attachmentNames[i]);
  SPINE_FREE(self->attachmentNames);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

// Records are (time, flip), stride 2, with the same wrap and crossing rules as SwitchKey.
void ApplyFlip(const Timeline* base, Skeleton* skeleton, float lastTime, float time, EventList*, float) {
  auto* self = static_cast<const FlipTimeline*>(base);
  const int keys = self->framesCount / 2;
  if (keys < 1) return;
  const float* frames = self->frames;
  float t = time, lt = lastTime;
  if (t < frames[0]) {
    if (lt > t)
      t = kAfterEverything;
    else
      return;
  }
  if (lt > t) lt = -1;
  // The search returns the following key's time index; minus 2 gives the key at or before t.
  const int frame = t >= frames[self->framesCount - 2] ? self->framesCount - 2
                                                       : BinarySearch(frames, self->framesCount, t, 2) - 2;
  if (frames[frame] < lt) return;
  Bone* bone = skeleton->bones[self->boneIndex];
  const int flip = static_cast<int>(frames[frame + 1]);
  // x, set at creation, chooses between the horizontal and vertical flag.
  if (self->x)
    bone->flipX = flip;
  else
    bone->flipY = flip;
}

void DisposeFlip(Timeline* base) {
  auto* self = static_cast<FlipTimeline*>(base);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

const TimelineOps kAttachmentOps{ApplyAttachment, DisposeAttachment};
const TimelineOps kFlipOps{ApplyFlip, DisposeFlip};

// --- events -----------------------------------------------------------------------------------

// Appends the events of every key with lastTime < key time <= time (no wrap handling).
void FireEvents(const EventTimeline* self, float lastTime, float time, EventList* firedEvents) {
  const float* frames = self->frames;
  const int n = self->framesCount;
  // lastTime at or past the last key means nothing is left to fire; this also keeps BinarySearch's
  // precondition below.
  if (lastTime >= frames[n - 1]) return;
  if (time < frames[0]) return;
  int frame;
  // lastTime before the first key starts firing at key 0.
  if (lastTime < frames[0]) {
    frame = 0;
  } else {
    frame = BinarySearch(frames, n, lastTime, 1);
    // The found key is the first later than lastTime; stepping back over keys with that same time
    // fires all of them together.
    const float frameTime = frames[frame];
    while (frame > 0 && frames[frame - 1] == frameTime) --frame;
  }
  // Example: times 0.5, 1, 1, 2, lastTime 0.7, time 1.5: the search gives index 1, so both keys at
  // 1 fire and the key at 2 does not.
  for (; frame < n && time >= frames[frame]; ++frame) firedEvents->Add(self->events[frame]);
}

void ApplyEvents(const Timeline* base, Skeleton*, float lastTime, float time, EventList* firedEvents, float) {
  auto* self = static_cast<const EventTimeline*>(base);
  if (!firedEvents || self->framesCount < 1) return;
  // A wrap fires the keys after lastTime to the end first, then from the start up to time, so
  // events keep key order.
  if (lastTime > time) {
    FireEvents(self, lastTime, kAfterEverything, firedEvents);
    lastTime = -1;
  }
  FireEvents(self, lastTime, time, firedEvents);
}

void DisposeEvents(Timeline* base) {
  auto* self = static_cast<EventTimeline*>(base);
  // The timeline owns its events and disposes each one.
  for (int i = 0; i < self->framesCount; ++i) Event::Dispose(self->events[i]);
  SPINE_FREE(self->events);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

const TimelineOps kEventOps{ApplyEvents, DisposeEvents};

// --- draw order -------------------------------------------------------------------------------

void ApplyDrawOrder(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float) {
  auto* self = static_cast<const DrawOrderTimeline*>(base);
  const int n = self->framesCount;
  if (n < 1 || time < self->frames[0]) return;
  // No crossing check: the order of the key at or before time is reapplied on every call.
  const int* order = self->drawOrders[KeyAtOrBefore(self->frames, n, time)];
  // Only as many positions as both this timeline and the skeleton have slots are written.
  const int count = self->slotsCount < skeleton->slotsCount ? self->slotsCount : skeleton->slotsCount;
  // A null order stands for setup order: drawOrder is copied straight from slots.
  if (!order) {
    if (skeleton->slotsCount)
      std::memcpy(skeleton->drawOrder, skeleton->slots, sizeof(Slot*) * static_cast<size_t>(skeleton->slotsCount));
    return;
  }
  // order[i] is the index of the slot drawn at position i.
  for (int i = 0; i < count; ++i) skeleton->drawOrder[i] = skeleton->slots[order[i]];
}

void DisposeDrawOrder(Timeline* base) {
  auto* self = static_cast<DrawOrderTimeline*>(base);
  for (int i = 0; i < self->framesCount; ++i) SPINE_FREE(self->drawOrders[i]);
  SPINE_FREE(self->drawOrders);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

const TimelineOps kDrawOrderOps{ApplyDrawOrder, DisposeDrawOrder};

// --- mesh deformation -------------------------------------------------------------------------

void ApplyFfd(const Timeline* base, Skeleton* skeleton, float, float time, EventList*, float alpha) {
  auto* self = static_cast<const FfdTimeline*>(base);
  Slot* slot = skeleton->slots[self->slotIndex];
  // Acts only while the slot shows the attachment this timeline was made for, compared by pointer.
  if (slot->attachment != self->attachment) return;
  const float* frames = self->frames;
  const int n = self->framesCount;
  if (n < 1 || time < frames[0]) return;
  const int vertexCount = self->frameVerticesCount;
  // A new array is made only when both the count and capacity are short; the old contents are
  // discarded with it.
  if (slot->ffdVertexCount < vertexCount && slot->ffdCapacity < vertexCount) {
    SPINE_FREE(slot->ffdVertices);
    slot->ffdVertices = SPINE_NEW_ARRAY(float, vertexCount);
    slot->ffdCapacity = vertexCount;
  }
  if (slot->ffdVertexCount != vertexCount) alpha = 1;  // nothing stale to mix from
  slot->ffdVertexCount = vertexCount;
  float* vertices = slot->ffdVertices;

  // At or after the last key, its vertices are blended in or copied whole.
  if (time >= frames[n - 1]) {
    const float* last = self->frameVertices[n - 1];
    if (alpha < 1) {
      for (int i = 0; i < vertexCount; ++i) vertices[i] += (last[i] - vertices[i]) * alpha;
    } else if (vertexCount) {
      std::memcpy(vertices, last, sizeof(float) * static_cast<size_t>(vertexCount));
    }
    return;
  }
  // frame is the later key; keys frame - 1 and frame give the two vertex arrays.
  const int frame = BinarySearch(frames, n, time, 1);
  const float percent = SegmentPercent(self, frames, frame, 1, time);
  const float* previous = self->frameVertices[frame - 1];
  const float* next = self->frameVertices[frame];
  if (alpha < 1) {
    for (int i = 0; i < vertexCount; ++i) {
      const float p = previous[i];
      vertices[i] += (p + (next[i] - p) * percent - vertices[i]) * alpha;
    }
  } else {
    for (int i = 0; i < vertexCount; ++i) {
      const float p = previous[i];
      vertices[i] = p + (next[i] - p) * percent;
    }
  }
}

void DisposeFfd(Timeline* base) {
  auto* self = static_cast<FfdTimeline*>(base);
  // Each key's vertex array is freed before the array that holds them.
  for (int i = 0; i < self->framesCount; ++i) SPINE_FREE(self->frameVertices[i]);
  SPINE_FREE(self->frameVertices);
  SPINE_FREE(self->curves);
  SPINE_FREE(self->frames);
  SPINE_FREE(self);
}

const TimelineOps kFfdOps{ApplyFfd, DisposeFfd};

}  // namespace

// --- Animation --------------------------------------------------------------------------------

Animation* Animation::Create(const char* name, int timelinesCapacity) {
  // The name is copied and owned; a negative capacity becomes 0.
  Animation* self = SPINE_NEW(Animation);
  self->name = SPINE_STRDUP(name);
  self->timelinesCapacity = timelinesCapacity > 0 ? timelinesCapacity : 0;
  self->timelines = SPINE_NEW_ARRAY(Timeline*, self->timelinesCapacity);
  return self;
}

void Animation::Dispose(Animation* self) {
  if (!self) return;
  // Each timeline added is owned by the animation and disposed here.
  for (int i = 0; i < self->timelinesCount; ++i) Timeline::Dispose(self->timelines[i]);
  SPINE_FREE(self->timelines);
  SPINE_FREE(self->name);
  SPINE_FREE(self);
}

void Animation::AddTimeline(Timeline* timeline) {
  // Capacity doubles when full, starting at 4: 0, 4, 8, 16.
  if (timelinesCount == timelinesCapacity) {
    const int capacity = timelinesCapacity ? timelinesCapacity * 2 : 4;
    Timeline** grown = SPINE_NEW_ARRAY(Timeline*, capacity);
    for (int i = 0; i < timelinesCount; ++i) grown[i] = timelines[i];
    SPINE_FREE(timelines);
    timelines = grown;
    timelinesCapacity = capacity;
  }
  timelines[timelinesCount++] = timeline;
}

void Animation::Apply(Skeleton* skeleton, float lastTime, float time, int loop, EventList* firedEvents) const {
  // Alpha 1 makes the blending kinds take the key values fully.
  Mix(skeleton, lastTime, time, loop, firedEvents, 1);
}

void Animation::Mix(Skeleton* skeleton, float lastTime, float time, int loop, EventList* firedEvents,
                    float alpha) const {
  // Zero duration is skipped since fmod by zero gives NaN. Example: duration 2, lastTime 3.9, time
  // 4.1 become 1.9 and 0.1, and lastTime above time is what the switching and event timelines read
  // as a wrap.
  if (loop && duration != 0) {
    time = static_cast<float>(std::fmod(static_cast<double>(time), static_cast<double>(duration)));
    lastTime = static_cast<float>(std::fmod(static_cast<double>(lastTime), static_cast<double>(duration)));
  }
  // Timelines run in the order they were added, so later ones work on earlier ones' results.
  for (int i = 0; i < timelinesCount; ++i) Timeline::Apply(timelines[i], skeleton, lastTime, time, firedEvents, alpha);
}

// --- Timeline ---------------------------------------------------------------------------------

void Timeline::Apply(const Timeline* self, Skeleton* skeleton, float lastTime, float time, EventList* firedEvents,
                     float alpha) {
  // Dispatches to the function pair the timeline's Create stored.
  self->ops->apply(self, skeleton, lastTime, time, firedEvents, alpha);
}

void Timeline::Dispose(Timeline* self) {
  if (self) self->ops->dispose(self);
}

// Records differ in length by type, so the last key's time sits at framesCount minus the stride;
// empty timelines and unknown types give 0.
float Timeline::LastKeyTime(const Timeline* self) {
  switch (self->type) {
    case TIMELINE_ROTATE: {
      auto* t = static_cast<const NumericTimeline*>(self);
      return t->framesCount >= 2 ? t->frames[t->framesCount - 2] : 0;
    }
    case TIMELINE_SCALE:
    case TIMELINE_TRANSLATE:
    case TIMELINE_IKCONSTRAINT: {
      auto* t = static_cast<const NumericTimeline*>(self);
      return t->framesCount >= 3 ? t->frames[t->framesCount - 3] : 0;
    }
    case TIMELINE_COLOR: {
      auto* t = static_cast<const NumericTimeline*>(self);
      return t->framesCount >= 5 ? t->frames[t->framesCount - 5] : 0;
    }
    case TIMELINE_FLIPX:
    case TIMELINE_FLIPY: {
      auto* t = static_cast<const FlipTimeline*>(self);
      return t->framesCount >= 2 ? t->frames[t->framesCount - 2] : 0;
    }
    case TIMELINE_ATTACHMENT: {
      auto* t = static_cast<const AttachmentTimeline*>(self);
      return t->framesCount ? t->frames[t->framesCount - 1] : 0;
    }
    case TIMELINE_EVENT: {
      auto* t = static_cast<const EventTimeline*>(self);
      return t->framesCount ? t->frames[t->framesCount - 1] : 0;
    }
    case TIMELINE_DRAWORDER: {
      auto* t = static_cast<const DrawOrderTimeline*>(self);
      return t->framesCount ? t->frames[t->framesCount - 1] : 0;
    }
    case TIMELINE_FFD: {
      auto* t = static_cast<const FfdTimeline*>(self);
      return t->framesCount ? t->frames[t->framesCount - 1] : 0;
    }
    default:
      return 0;
  }
}

// --- curves -----------------------------------------------------------------------------------

void CurveTimeline::SetLinear(int segment) {
  // Only the type slot is written; an out-of-range segment is ignored.
  if (segment >= 0 && segment < segmentsCount) curves[segment * kCurveSize] = kCurveLinear;
}

void CurveTimeline::SetStepped(int segment) {
  if (segment >= 0 && segment < segmentsCount) curves[segment * kCurveSize] = kCurveStepped;
}

// The cubic runs from (0, 0) to (1, 1) with control points (cx1, cy1) and (cx2, cy2); samples at
// parameters 0.1 through 0.9 are stored.
void CurveTimeline::SetCurve(int segment, float cx1, float cy1, float cx2, float cy2) {
  if (segment < 0 || segment >= segmentsCount) return;
  // Forward differencing of the cubic at ten equal steps of its parameter.
  const float tmp1x = cx2 - 2 * cx1, tmp1y = cy2 - 2 * cy1;
  // Expanded, the cubic is 3c1 t + 3 tmp1 t^2 + tmp2 t^3; with step h = 0.1, 0.3, 0.03 and 0.001
  // are 3h, 3h^2 and h^3, and 0.06 and 0.006 are 6h^2 and 6h^3.
  const float tmp2x = (cx1 - cx2) * 3 + 1, tmp2y = (cy1 - cy2) * 3 + 1;
  float dfx = cx1 * 0.3f + tmp1x * 0.03f + tmp2x * 0.001f;
  float dfy = cy1 * 0.3f + tmp1y * 0.03f + tmp2y * 0.001f;
  float ddfx = tmp1x * 0.06f + tmp2x * 0.006f;
  float ddfy = tmp1y * 0.06f + tmp2y * 0.006f;
  const float dddfx = tmp2x * 0.006f, dddfy = tmp2y * 0.006f;
  float* curve = curves + segment * kCurveSize;
  curve[0] = kCurveBezier;
  float x = dfx, y = dfy;
  for (int i = 1; i < kCurveSize; i += 2) {
    curve[i] = x;
    curve[i + 1] = y;
    dfx += ddfx;
    dfy += ddfy;
    ddfx += dddfx;
    ddfy += dddfy;
    x += dfx;
    y += dfy;
  }
}

float CurveTimeline::GetCurvePercent(int segment, float percent) const {
  if (segment < 0 || segment >= segmentsCount) return percent;
  const float* curve = curves + segment * kCurveSize;
  const float type = curve[0];
  if (type == kCurveLinear) return percent;
  // Stepped returns 0, holding the earlier key's value until the next key's time.
  if (type == kCurveStepped) return 0;
  float x = 0;
  for (int i = 1; i < kCurveSize; i += 2) {
    x = curve[i];
    // Interpolates between the first sample whose x reaches percent and the one before it (the
    // origin for the first). Example: samples x = y = 0.1k, percent 0.25 gives 0.2 + 0.1 * 0.05 /
    // 0.1 = 0.25.
    if (x >= percent) {
      const float prevX = i == 1 ? 0 : curve[i - 2];
      const float prevY = i == 1 ? 0 : curve[i - 1];
      return prevY + (curve[i + 1] - prevY) * (percent - prevX) / (x - prevX);
    }
  }
  // Past the last sample, the result runs linearly toward (1, 1).
  const float y = curve[kCurveSize - 1];
  return y + (1 - y) * (percent - x) / (1 - x);
}

// --- creation and keys ------------------------------------------------------------------------

RotateTimeline* RotateTimeline::Create(int keys) {
  // Strides: rotate 2 (time, angle); translate, scale and IK 3; colour 5.
  return CreateNumeric<RotateTimeline>(TIMELINE_ROTATE, &kRotateOps, keys, 2);
}
TranslateTimeline* TranslateTimeline::Create(int keys) {
  return CreateNumeric<TranslateTimeline>(TIMELINE_TRANSLATE, &kTranslateOps, keys, 3);
}
ScaleTimeline* ScaleTimeline::Create(int keys) {
  return CreateNumeric<ScaleTimeline>(TIMELINE_SCALE, &kScaleOps, keys, 3);
}
ColorTimeline* ColorTimeline::Create(int keys) {
  return CreateNumeric<ColorTimeline>(TIMELINE_COLOR, &kColorOps, keys, 5);
}
IkConstraintTimeline* IkConstraintTimeline::Create(int keys) {
  return CreateNumeric<IkConstraintTimeline>(TIMELINE_IKCONSTRAINT, &kIkOps, keys, 3);
}

// The overload must match the stride given at creation, since the record starts at keyIndex times
// that count; an index beyond framesCount is ignored.
void NumericTimeline::SetFrame(int keyIndex, float time, float v1) {
  const int i = keyIndex * 2;
  if (keyIndex < 0 || i + 1 >= framesCount) return;
  frames[i] = time;
  frames[i + 1] = v1;
}

void NumericTimeline::SetFrame(int keyIndex, float time, float v1, float v2) {
  const int i = keyIndex * 3;
  if (keyIndex < 0 || i + 2 >= framesCount) return;
  frames[i] = time;
  frames[i + 1] = v1;
  frames[i + 2] = v2;
}

void NumericTimeline::SetFrame(int keyIndex, float time, float r, float g, float b, float a) {
  const int i = keyIndex * 5;
  if (keyIndex < 0 || i + 4 >= framesCount) return;
  frames[i] = time;
  frames[i + 1] = r;
  frames[i + 2] = g;
  frames[i + 3] = b;
  frames[i + 4] = a;
}

void IkConstraintTimeline::SetIkFrame(int keyIndex, float time, float mix, int bendDirection) {
  // Bend direction is kept as a float in the third slot and cast back to int on apply.
  SetFrame(keyIndex, time, mix, static_cast<float>(bendDirection));
}

// Records are (time, flip), stride 2; a nonzero x makes it a horizontal flip timeline.
FlipTimeline* FlipTimeline::Create(int keys, int x) {
  FlipTimeline* self = SPINE_NEW(FlipTimeline);
  self->type = x ? TIMELINE_FLIPX : TIMELINE_FLIPY;
  self->ops = &kFlipOps;
  self->x = x;
  self->framesCount = keys * 2;
  self->frames = SPINE_NEW_ARRAY(float, self->framesCount);
  return self;
}

void FlipTimeline::SetFrame(int keyIndex, float time, int flip) {
  const int i = keyIndex * 2;
  if (keyIndex < 0 || i + 1 >= framesCount) return;
  frames[i] = time;
  frames[i + 1] = static_cast<float>(flip);
}

AttachmentTimeline* AttachmentTimeline::Create(int keys) {
  AttachmentTimeline* self = SPINE_NEW(AttachmentTimeline);
  self->type = TIMELINE_ATTACHMENT;
  self->ops = &kAttachmentOps;
  self->framesCount = keys;
  self->frames = SPINE_NEW_ARRAY(float, keys);
  self->attachmentNames = SPINE_NEW_ARRAY(char*, keys);
  return self;
}

void AttachmentTimeline::SetFrame(int keyIndex, float time, const char* attachmentName) {
  if (keyIndex < 0 || keyIndex >= framesCount) return;
  frames[keyIndex] = time;
  // The key's earlier name is released; the stored name is a copy, so the caller keeps its string.
  SPINE_FREE(attachmentNames[keyIndex]);
  attachmentNames[keyIndex] = SPINE_STRDUP(attachmentName);
}

EventTimeline* EventTimeline::Create(int keys) {
  EventTimeline* self = SPINE_NEW(EventTimeline);
  self->type = TIMELINE_EVENT;
  self->ops = &kEventOps;
  self->framesCount = keys;
  self->frames = SPINE_NEW_ARRAY(float, keys);
  self->events = SPINE_NEW_ARRAY(Event*, keys);
  return self;
}

void EventTimeline::SetFrame(int keyIndex, float time, Event* event) {
  // The event is owned from this call on: with a bad index it is disposed at once, and a replaced
  // event is disposed too.
  if (keyIndex < 0 || keyIndex >= framesCount) {
    Event::Dispose(event);
    return;
  }
  frames[keyIndex] = time;
  Event::Dispose(events[keyIndex]);
  events[keyIndex] = event;
}

DrawOrderTimeline* DrawOrderTimeline::Create(int keys, int slotsCount) {
  DrawOrderTimeline* self = SPINE_NEW(DrawOrderTimeline);
  self->type = TIMELINE_DRAWORDER;
  self->ops = &kDrawOrderOps;
  self->framesCount = keys;
  self->frames = SPINE_NEW_ARRAY(float, keys);
  self->drawOrders = SPINE_NEW_ARRAY(int*, keys);
  // slotsCount fixes the length of every order array stored later.
  self->slotsCount = slotsCount;
  return self;
}

void DrawOrderTimeline::SetFrame(int keyIndex, float time, const int* drawOrder) {
  if (keyIndex < 0 || keyIndex >= framesCount) return;
  frames[keyIndex] = time;
  SPINE_FREE(drawOrders[keyIndex]);
  // A null order stays null, meaning setup order when applied; otherwise the timeline keeps its
  // own copy.
  drawOrders[keyIndex] = nullptr;
  if (drawOrder) {
    drawOrders[keyIndex] = SPINE_NEW_ARRAY(int, slotsCount);
    if (slotsCount) std::memcpy(drawOrders[keyIndex], drawOrder, sizeof(int) * static_cast<size_t>(slotsCount));
  }
}

// Curves use the same segment layout as the numeric kinds, one key per time.
FfdTimeline* FfdTimeline::Create(int keys, int frameVerticesCount) {
  FfdTimeline* self = SPINE_NEW(FfdTimeline);
  self->type = TIMELINE_FFD;
  self->ops = &kFfdOps;
  self->segmentsCount = keys > 1 ? keys - 1 : 0;
  self->curves = SPINE_NEW_ARRAY(float, self->segmentsCount * kCurveSize);
  self->framesCount = keys;
  self->frames = SPINE_NEW_ARRAY(float, keys);
  self->frameVerticesCount = frameVerticesCount;
  self->frameVertices = SPINE_NEW_ARRAY(float*, keys);
  // Every key has its vertices, zero until set.
  for (int i = 0; i < keys; ++i) self->frameVertices[i] = SPINE_NEW_ARRAY(float, frameVerticesCount);
  return self;
}

void FfdTimeline::SetFrame(int keyIndex, float time, const float* vertices) {
  if (keyIndex < 0 || keyIndex >= framesCount) return;
  frames[keyIndex] = time;
  // Null vertices zero the key's values instead of copying.
  if (vertices && frameVerticesCount)
    std::memcpy(frameVertices[keyIndex], vertices, sizeof(float) * static_cast<size_t>(frameVerticesCount));
  else if (frameVerticesCount)
    std::memset(frameVertices[keyIndex], 0, sizeof(float) * static_cast<size_t>(frameVerticesCount));
}

}  // namespace spine
