// Animations and their timelines. An animation is a name, a duration and timelines; each timeline
// keys one property of a bone, slot or IK constraint, or the events or the draw order, and applies
// its value at a time to a skeleton at full weight or mixed by an alpha. Keys are found by binary
// search; bezier segments are sampled once, so playback needs no cubic solve.
#pragma once

namespace spine {

struct Attachment;
struct Event;
struct EventList;
struct Skeleton;
struct Timeline;

enum TimelineType : int {
  TIMELINE_SCALE = 0,
  TIMELINE_ROTATE = 1,
  TIMELINE_TRANSLATE = 2,
  TIMELINE_COLOR = 3,
  TIMELINE_ATTACHMENT = 4,
  TIMELINE_EVENT = 5,
  TIMELINE_DRAWORDER = 6,
  TIMELINE_FFD = 7,
  TIMELINE_IKCONSTRAINT = 8,
  TIMELINE_FLIPX = 9,
  TIMELINE_FLIPY = 10,
};

struct Animation {
  char* name;
  float duration;
  int timelinesCount;
  int timelinesCapacity;
  Timeline** timelines;  // owned

  // Room for the given number of timelines (more grow the array).
  static Animation* Create(const char* name, int timelinesCapacity);
  static void Dispose(Animation* self);

  // Takes ownership of the timeline.
  void AddTimeline(Timeline* timeline);
  // With loop set and a duration, both times are first taken modulo the duration. Fired events are
  // appended to firedEvents when it is not null.
  void Apply(Skeleton* skeleton, float lastTime, float time, int loop, EventList* firedEvents) const;
  void Mix(Skeleton* skeleton, float lastTime, float time, int loop, EventList* firedEvents, float alpha) const;
};

struct TimelineOps {
  void (*apply)(const Timeline* self, Skeleton* skeleton, float lastTime, float time, EventList* firedEvents,
                float alpha);
  void (*dispose)(Timeline* self);
};

struct Timeline {
  int type;
  const TimelineOps* ops;

  static void Apply(const Timeline* self, Skeleton* skeleton, float lastTime, float time, EventList* firedEvents,
                    float alpha);
  static void Dispose(Timeline* self);
  // The time of the last key (0 for a timeline without keys).
  static float LastKeyTime(const Timeline* self);
};

// Timelines whose segments between keys can be curved: 19 floats per segment.
struct CurveTimeline : Timeline {
  int segmentsCount;
  float* curves;

  void SetLinear(int segment);
  void SetStepped(int segment);
  void SetCurve(int segment, float cx1, float cy1, float cx2, float cy2);
  float GetCurvePercent(int segment, float percent) const;
};

// Rotate (time, angle), translate and scale (time, x, y), colour (time, r, g, b, a) and IK
// (time, mix, bend direction) keys over one target index.
struct NumericTimeline : CurveTimeline {
  int framesCount;  // floats
  float* frames;
  int index;  // bone, slot or IK constraint index

  void SetFrame(int keyIndex, float time, float v1);
  void SetFrame(int keyIndex, float time, float v1, float v2);
  void SetFrame(int keyIndex, float time, float r, float g, float b, float a);
};

struct RotateTimeline : NumericTimeline {
  static RotateTimeline* Create(int keys);
};
struct TranslateTimeline : NumericTimeline {
  static TranslateTimeline* Create(int keys);
};
struct ScaleTimeline : NumericTimeline {
  static ScaleTimeline* Create(int keys);
};
struct ColorTimeline : NumericTimeline {
  static ColorTimeline* Create(int keys);
};
struct IkConstraintTimeline : NumericTimeline {
  static IkConstraintTimeline* Create(int keys);
  void SetIkFrame(int keyIndex, float time, float mix, int bendDirection);
};

struct FlipTimeline : Timeline {
  int x;            // 1 flipX, 0 flipY
  int framesCount;  // floats, 2 per key
  float* frames;
  int boneIndex;

  static FlipTimeline* Create(int keys, int x);
  void SetFrame(int keyIndex, float time, int flip);
};

struct AttachmentTimeline : Timeline {
  int framesCount;  // keys
  float* frames;
  int slotIndex;
  char** attachmentNames;  // owned, null for none

  static AttachmentTimeline* Create(int keys);
  void SetFrame(int keyIndex, float time, const char* attachmentName);
};

struct EventTimeline : Timeline {
  int framesCount;
  float* frames;
  Event** events;  // owned

  static EventTimeline* Create(int keys);
  // Takes ownership of the event.
  void SetFrame(int keyIndex, float time, Event* event);
};

struct DrawOrderTimeline : Timeline {
  int framesCount;
  float* frames;
  int** drawOrders;  // per key slotsCount slot indexes, or null for the set-up order
  int slotsCount;

  static DrawOrderTimeline* Create(int keys, int slotsCount);
  void SetFrame(int keyIndex, float time, const int* drawOrder);
};

struct FfdTimeline : CurveTimeline {
  int framesCount;
  float* frames;
  int frameVerticesCount;  // floats per key
  float** frameVertices;
  int slotIndex;
  Attachment* attachment;  // not owned

  static FfdTimeline* Create(int keys, int frameVerticesCount);
  void SetFrame(int keyIndex, float time, const float* vertices);
};

}  // namespace spine
