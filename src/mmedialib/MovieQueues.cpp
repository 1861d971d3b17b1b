// The cut-scene player's packet queues (demultiplexed packets per stream), frame queues (decoded
// pictures, subtitles and sample frames) and clocks.
#include <cmath>

#include "mmedialib/MovieState.h"

extern "C" {
#include <libavutil/time.h>
}

// The flush marker is one packet shared by the whole process, made on first use. Putting it into a
// queue starts a new serial there, and every free path in this file skips it by its address.
AVPacket* MovieFlushPacket() {
  static AVPacket* flush = [] {
    AVPacket* p = Ff().av_packet_alloc();
    // The non-null data pointer keeps the marker from looking like an end-of-stream packet, whose
    // data is null.
    p->data = reinterpret_cast<uint8_t*>(p);  // an empty packet whose data points at itself
    return p;
  }();
  return flush;
}

namespace {

// Appends a packet while the caller holds q.mutex, and fails with -1 once the queue is aborted.
// size counts payload bytes plus a fixed overhead per entry: on a 64-bit build a 1000-byte packet
// adds 1000 + 2*8 + 4 = 1020 bytes, and the marker adds only the overhead.
int PutLocked(MoviePacketQueue& q, AVPacket* packet) {
  if (q.abortRequest) return -1;
  // Each entry is stamped with the serial as it stands after this step, so packets queued behind a
  // marker carry the new serial and can be told apart from older ones.
  if (packet == MovieFlushPacket()) q.serial++;
  q.packets.emplace_back(packet, q.serial);
  q.count++;
  q.size += (packet == MovieFlushPacket() ? 0 : packet->size) + static_cast<int>(sizeof(void*) * 2 + sizeof(int));
  q.cond.notify_all();
  return 0;
}

}  // namespace

// Clears the abort flag and queues the marker, so the queue's serial moves on before its first
// real packet arrives.
void packet_queue_start(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  q.abortRequest = 0;
  PutLocked(q, MovieFlushPacket());
}

// Takes ownership of packet: on any failure a non-marker packet is freed here, so the caller must
// not touch it afterwards. Returns 0 on success or -1 on failure.
int packet_queue_put(MoviePacketQueue& q, AVPacket* packet) {
  // An empty packet (end of stream) keeps its null data pointer: that is what makes a decoder drain.
  if (packet != MovieFlushPacket() && packet->data && Ff().av_packet_make_refcounted(packet) < 0) {
    Ff().av_packet_free(&packet);
    return -1;
  }
  int r;
  {
    std::lock_guard lock(q.mutex);
    r = PutLocked(q, packet);
  }
  if (r < 0 && packet != MovieFlushPacket()) Ff().av_packet_free(&packet);
  return r;
}

// Queues an empty packet for streamIndex; its null data is what tells the decoder that the stream
// has ended.
int packet_queue_put_null(MoviePacketQueue& q, int streamIndex) {
  AVPacket* p = Ff().av_packet_alloc();
  if (!p) return -1;
  p->stream_index = streamIndex;
  return packet_queue_put(q, p);
}

// Returns 1 with the front packet and its serial, 0 when the queue is empty and block is false, or
// -1 once the queue is aborted. An abort also wakes a caller that is blocked here. The caller owns
// the packet it receives.
int packet_queue_get(MoviePacketQueue& q, AVPacket** packet, bool block, int* serial) {
  std::unique_lock lock(q.mutex);
  for (;;) {
    if (q.abortRequest) return -1;
    if (!q.packets.empty()) {
      auto [p, s] = q.packets.front();
      q.packets.pop_front();
      q.count--;
      q.size -= (p == MovieFlushPacket() ? 0 : p->size) + static_cast<int>(sizeof(void*) * 2 + sizeof(int));
      *packet = p;
      if (serial) *serial = s;
      return 1;
    }
    if (!block) return 0;
    q.waiting = 1;
    q.cond.wait(lock);
    q.waiting = 0;
  }
}

void packet_queue_abort(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  q.abortRequest = 1;
  q.cond.notify_all();
}

// Frees every queued packet except the marker and zeroes the counts. The serial and the abort flag
// stay as they are.
void packet_queue_flush(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  for (auto& [p, s] : q.packets)
    if (p != MovieFlushPacket()) Ff().av_packet_free(&p);
  q.packets.clear();
  q.count = 0;
  q.size = 0;
}

// Frame queues.

namespace {

void UnrefItem(MovieFrame& vp) {
  if (vp.frame) Ff().av_frame_unref(vp.frame);
  if (vp.hasSub) {
    Ff().avsubtitle_free(&vp.sub);
    vp.hasSub = false;
  }
}

}  // namespace

// The ring has maxSize slots but never more than 16, each holding its own AVFrame. With keepLast
// set, the shown frame stays in its slot until the next frame is taken, so peek_last can still
// reach it.
int frame_queue_init(MovieFrameQueue& f, MoviePacketQueue* pktq, int maxSize, int keepLast) {
  f.pktq = pktq;
  f.maxSize = std::min(maxSize, 16);
  f.keepLast = keepLast ? 1 : 0;
  for (int i = 0; i < f.maxSize; ++i)
    if (!(f.queue[i].frame = Ff().av_frame_alloc())) return AVERROR(ENOMEM);
  return 0;
}

void frame_queue_destroy(MovieFrameQueue& f) {
  for (int i = 0; i < f.maxSize; ++i) {
    UnrefItem(f.queue[i]);
    Ff().av_frame_free(&f.queue[i].frame);
    f.queue[i].rgb.clear();
    f.queue[i].rgb.shrink_to_fit();
  }
}

void frame_queue_signal(MovieFrameQueue& f) {
  std::lock_guard lock(f.mutex);
  f.cond.notify_all();
}

// The next frame to show is rindex moved on by rindexShown. For example, with maxSize 3, rindex 2
// and rindexShown 1 this gives slot 0.
MovieFrame* frame_queue_peek(MovieFrameQueue& f) { return &f.queue[(f.rindex + f.rindexShown) % f.maxSize]; }
MovieFrame* frame_queue_peek_next(MovieFrameQueue& f) {
  return &f.queue[(f.rindex + f.rindexShown + 1) % f.maxSize];
}
MovieFrame* frame_queue_peek_last(MovieFrameQueue& f) { return &f.queue[f.rindex]; }

bool packet_queue_aborted(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  return q.abortRequest != 0;
}

// Blocks while every slot is full and returns null once the packet queue is aborted. Checking the
// abort flag takes the packet queue's mutex while the frame queue's mutex is held.
MovieFrame* frame_queue_peek_writable(MovieFrameQueue& f) {
  std::unique_lock lock(f.mutex);
  while (f.size >= f.maxSize && !packet_queue_aborted(*f.pktq)) f.cond.wait(lock);
  if (packet_queue_aborted(*f.pktq)) return nullptr;
  return &f.queue[f.windex];
}

// Blocks until a frame exists beyond the kept one, or returns null on abort.
MovieFrame* frame_queue_peek_readable(MovieFrameQueue& f) {
  std::unique_lock lock(f.mutex);
  while (f.size - f.rindexShown <= 0 && !packet_queue_aborted(*f.pktq)) f.cond.wait(lock);
  if (packet_queue_aborted(*f.pktq)) return nullptr;
  return &f.queue[(f.rindex + f.rindexShown) % f.maxSize];
}

// Only the writer moves windex, so it is moved outside the lock; size is what the reader waits on,
// so it changes under the lock.
void frame_queue_push(MovieFrameQueue& f) {
  if (++f.windex == f.maxSize) f.windex = 0;
  std::lock_guard lock(f.mutex);
  f.size++;
  f.cond.notify_all();
}

// With keepLast, the first call only marks the front frame as shown. Later calls release the front
// slot and wake a writer that is waiting for room.
void frame_queue_next(MovieFrameQueue& f) {
  if (f.keepLast && !f.rindexShown) {
    f.rindexShown = 1;
    return;
  }
  UnrefItem(f.queue[f.rindex]);
  if (++f.rindex == f.maxSize) f.rindex = 0;
  std::lock_guard lock(f.mutex);
  f.size--;
  f.cond.notify_all();
}

int frame_queue_nb_remaining(MovieFrameQueue& f) {
  std::lock_guard lock(f.mutex);
  return f.size - f.rindexShown;
}

// Clocks.

double movie_now() { return static_cast<double>(Ff().av_gettime_relative()) / 1000000.0; }

// Stores the drift pts - time so that get_clock can extrapolate the clock from it later.
void set_clock_at(MovieClock& c, double pts, int serial, double time) {
  c.pts = pts;
  c.lastUpdated = time;
  c.ptsDrift = pts - time;
  c.serial = serial;
}

void set_clock(MovieClock& c, double pts, int serial) { set_clock_at(c, pts, serial, movie_now()); }

// Rebases the clock at its current value first, so the new speed applies only from this moment on.
void set_clock_speed(MovieClock& c, double speed) {
  set_clock(c, get_clock(c), c.serial);
  c.speed = speed;
}

// Ties the clock to a queue's serial. Until the clock is set again, it reads NAN.
void init_clock(MovieClock& c, const int* queueSerial) {
  c.speed = 1.0;
  c.paused = 0;
  c.queueSerial = queueSerial;
  set_clock(c, NAN, -1);
}

// Returns NAN when the queue's serial has moved past the clock's, and the stored pts while paused.
// Otherwise it advances pts by the elapsed time times speed. For example, pts 10 set at time 100
// and read at time 102 gives 12 at speed 1, and -90 + 102 - 2*0.5 = 11 at speed 0.5.
double get_clock(const MovieClock& c) {
  if (!c.queueSerial || *c.queueSerial != c.serial) return NAN;
  if (c.paused) return c.pts;
  const double time = movie_now();
  return c.ptsDrift + time - (time - c.lastUpdated) * (1.0 - c.speed);
}

// Takes the slave's time when this clock reads NAN or differs from the slave by more than 10
// seconds. A slave that reads NAN changes nothing.
void sync_clock_to_slave(MovieClock& c, const MovieClock& slave) {
  const double clock = get_clock(c);
  const double slaveClock = get_clock(slave);
  if (!std::isnan(slaveClock) && (std::isnan(clock) || std::fabs(clock - slaveClock) > 10.0))
    set_clock(c, slaveClock, slave.serial);
}
