// The cut-scene player's decoders: one thread per opened stream turns packets into sample frames,
// RGB pictures or text subtitles. Pictures are converted once into 24-bit RGB at their own size;
// their slots are (re)allocated on the main thread, which owns the renderer's video texture.
#include <SDL.h>

#include <cmath>

#include "baselib/Log.h"
#include "graphicslib/GraphicsInterface.h"
#include "mmedialib/MovieState.h"

// The decoder owns pkt and avctx, which decoder_destroy frees; the queue and the condition are
// only referenced. nextPts starts with no value, so an audio frame without a pts of its own keeps
// none until a timed frame sets one.
void decoder_init(MovieDecoder& d, AVCodecContext* avctx, MoviePacketQueue& q, std::condition_variable& cond) {
  d.pkt = Ff().av_packet_alloc();
  d.avctx = avctx;
  d.queue = &q;
  d.emptyQueueCond = &cond;
  d.packetPending = 0;
  d.pktSerial = -1;
  d.finished = 0;
  d.startPts = AV_NOPTS_VALUE;
  d.nextPts = AV_NOPTS_VALUE;
}

// The packet queue is started first, and only then the thread that reads it.
void decoder_start(MovieDecoder& d, void (*fn)(MovieState*), MovieState* is) {
  packet_queue_start(*d.queue);
  d.thread = std::thread(fn, is);
}

// Aborting the packet queue wakes a thread blocked in packet_queue_get, and signalling the frame
// queue wakes one waiting for a writable slot. Only then can the join finish. The flush comes
// after the join, so no decoder is reading while the packets are freed.
void decoder_abort(MovieDecoder& d, MovieFrameQueue& fq) {
  packet_queue_abort(*d.queue);
  frame_queue_signal(fq);
  if (d.thread.joinable()) d.thread.join();
  packet_queue_flush(*d.queue);
}

void decoder_destroy(MovieDecoder& d) {
  Ff().av_packet_free(&d.pkt);
  Ff().avcodec_free_context(&d.avctx);
}

// Returns 1 with a frame or subtitle, 0 at the end of the stream for the current serial, and -1 on
// abort. While the serials match it drains the codec's frames; otherwise it fetches packets, drops
// stale ones and sends one to the codec.
int movie_decode_frame(MovieDecoder& d, AVFrame* frame, AVSubtitle* sub) {
  int ret = AVERROR(EAGAIN);
  for (;;) {
    if (d.queue->serial == d.pktSerial) {
      do {
        if (d.queue->abortRequest) return -1;
        switch (d.avctx->codec_type) {
          case AVMEDIA_TYPE_VIDEO:
            ret = Ff().avcodec_receive_frame(d.avctx, frame);
            if (ret >= 0) frame->pts = frame->best_effort_timestamp;
            break;
          case AVMEDIA_TYPE_AUDIO:
            ret = Ff().avcodec_receive_frame(d.avctx, frame);
            if (ret >= 0) {
              // Audio timestamps are rescaled to sample units. A frame without a pts inherits the
              // prediction from the previous frame: at 44,100 Hz, pts 88200 plus 1024 samples sets
              // nextPts to 89224.
              const AVRational tb{1, frame->sample_rate};
              if (frame->pts != AV_NOPTS_VALUE)
                frame->pts = Ff().av_rescale_q(frame->pts, d.avctx->pkt_timebase, tb);
              else if (d.nextPts != AV_NOPTS_VALUE)
                frame->pts = Ff().av_rescale_q(d.nextPts, d.nextPtsTb, tb);
              if (frame->pts != AV_NOPTS_VALUE) {
                d.nextPts = frame->pts + frame->nb_samples;
                d.nextPtsTb = tb;
              }
            }
            break;
          default:
            break;
        }
        if (ret == AVERROR_EOF) {
          // finished records the serial that ended. DrainResampler compares it with the audio
          // queue's serial to know the resampler may be emptied.
          d.finished = d.pktSerial;
          Ff().avcodec_flush_buffers(d.avctx);
          return 0;
        }
        if (ret >= 0) return 1;
      } while (ret != AVERROR(EAGAIN));
    }

    AVPacket* taken = nullptr;
    do {
      {
        std::lock_guard lock(d.queue->mutex);
        // Before it may block for a packet, the thread wakes whoever waits on emptyQueueCond when
        // the queue is empty.
        if (d.queue->packets.empty()) d.emptyQueueCond->notify_all();
      }
      // d.pkt still holds the packet the codec refused, or a subtitle flush packet, so it is sent
      // again without fetching a new one.
      if (d.packetPending) {
        d.packetPending = 0;
      } else {
        const int oldSerial = d.pktSerial;
        if (packet_queue_get(*d.queue, &taken, true, &d.pktSerial) < 0) return -1;
        // A new serial means the queue was flushed. The codec's buffered frames, the end flag and
        // the pts prediction all restart.
        if (oldSerial != d.pktSerial) {
          Ff().avcodec_flush_buffers(d.avctx);
          d.finished = 0;
          d.nextPts = d.startPts;
          d.nextPtsTb = d.startPtsTb;
        }
        // The flush marker only carries the serial change; it is never decoded.
        if (taken == MovieFlushPacket()) {
          taken = nullptr;
          continue;
        }
        Ff().av_packet_unref(d.pkt);
        Ff().av_packet_move_ref(d.pkt, taken);
        Ff().av_packet_free(&taken);
      }
      // A packet from an older serial is unreferenced and the next one is fetched.
      if (d.queue->serial == d.pktSerial) break;
      Ff().av_packet_unref(d.pkt);
    } while (true);

    if (d.avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
      int gotFrame = 0;
      ret = Ff().avcodec_decode_subtitle2(d.avctx, sub, &gotFrame, d.pkt);
      if (ret < 0) {
        // A subtitle decode error is treated like "needs more input", so the packet is dropped and
        // the loop goes on.
        ret = AVERROR(EAGAIN);
      } else {
        // A data-less (flush) packet that yielded a subtitle is kept pending and resent to drain
        // further subtitles. When it yields nothing, the result is the end of the stream.
        if (gotFrame && !d.pkt->data) d.packetPending = 1;
        ret = gotFrame ? 0 : (d.pkt->data ? AVERROR(EAGAIN) : AVERROR_EOF);
      }
      Ff().av_packet_unref(d.pkt);
      if (ret == 0) return 1;
      if (ret == AVERROR_EOF) {
        d.finished = d.pktSerial;
        return 0;
      }
    } else {
      // Any other result of avcodec_send_packet, errors included, drops the packet.
      if (Ff().avcodec_send_packet(d.avctx, d.pkt) == AVERROR(EAGAIN)) {
        d.packetPending = 1;  // the decoder is full: take frames first, then send this packet again
      } else {
        Ff().av_packet_unref(d.pkt);
      }
    }
  }
}

void audio_decoder_thread(MovieState* is) {
  AVFrame* frame = Ff().av_frame_alloc();
  if (!frame) return;
  for (;;) {
    const int got = movie_decode_frame(is->auddec, frame, nullptr);
    if (got < 0) break;
    if (got == 0) continue;
    // Blocks until a slot is free; null means the queue was aborted.
    MovieFrame* af = frame_queue_peek_writable(is->sampq);
    if (!af) break;
    const AVRational tb{1, frame->sample_rate};
    // Converts to seconds: pts 88200 at 44,100 Hz is 2.0 s, and 1024 samples last about 0.0232 s.
    af->pts = frame->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(frame->pts) * av_q2d(tb);
    af->pos = frame->pkt_pos;
    af->serial = is->auddec.pktSerial;
    af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
    Ff().av_frame_move_ref(af->frame, frame);
    frame_queue_push(is->sampq);
  }
  Ff().av_frame_free(&frame);
}

namespace {

// A decoded picture, or 0 when it was dropped as late before conversion.
int GetVideoFrame(MovieState* is, AVFrame* frame) {
  const int got = movie_decode_frame(is->viddec, frame, nullptr);
  if (got <= 0) return got;
  // A stepped movie drops no picture here: which pictures it shows depends on its time alone.
  if (frame->pts != AV_NOPTS_VALUE && !is->stepped) {
    const double dpts = av_q2d(is->videoSt->time_base) * static_cast<double>(frame->pts);
    const double diff = dpts - movie_master_clock(is);
    int waiting;
    {
      std::lock_guard lock(is->videoq.mutex);
      waiting = is->videoq.count;
    }
    // A picture is dropped only when it is already behind the master clock by less than 10 s, its
    // serial matches the video clock, and more packets wait. For example, pts 4.96 against a
    // master clock of 5.00 gives diff -0.04, which is dropped if the queue is not empty.
    if (!std::isnan(diff) && std::fabs(diff) < 10.0 && diff < 0 && is->viddec.pktSerial == is->vidclk.serial &&
        waiting > 0) {
      is->frameDropsEarly++;
      Ff().av_frame_unref(frame);
      return 0;
    }
  }
  return 1;
}

}  // namespace

void video_decoder_thread(MovieState* is) {
  AVFrame* frame = Ff().av_frame_alloc();
  if (!frame) return;
  const AVRational tb = is->videoSt->time_base;
  const AVRational frameRate = Ff().av_guess_frame_rate(is->ic, is->videoSt, nullptr);
  for (;;) {
    const int got = GetVideoFrame(is, frame);
    if (got < 0) break;
    if (got == 0) continue;
    // A guessed rate of 25/1 gives 0.04 s per picture; an unknown rate gives 0.
    const double duration = (frameRate.num && frameRate.den) ? av_q2d(AVRational{frameRate.den, frameRate.num}) : 0;
    const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : static_cast<double>(frame->pts) * av_q2d(tb);
    const int r = queue_picture(is, frame, pts, duration, frame->pkt_pos, is->viddec.pktSerial);
    Ff().av_frame_unref(frame);
    if (r < 0) break;
  }
  Ff().av_frame_free(&frame);
}

void subtitle_decoder_thread(MovieState* is) {
  for (;;) {
    MovieFrame* sp = frame_queue_peek_writable(is->subpq);
    if (!sp) break;
    const int got = movie_decode_frame(is->subdec, nullptr, &sp->sub);
    if (got < 0) break;
    if (got == 0) continue;
    if (sp->sub.format == 1) {  // text
      // Subtitle pts is in AV_TIME_BASE units and becomes seconds; a subtitle without a pts is
      // shown from 0.
      sp->pts = sp->sub.pts != AV_NOPTS_VALUE ? static_cast<double>(sp->sub.pts) / static_cast<double>(AV_TIME_BASE)
                                              : 0.0;
      sp->serial = is->subdec.pktSerial;
      sp->hasSub = true;
      frame_queue_push(is->subpq);
    } else {
      Ff().avsubtitle_free(&sp->sub);  // pictures are not shown; the slot is used again
    }
  }
}

int queue_picture(MovieState* is, AVFrame* src, double pts, double duration, int64_t pos, int serial) {
  MovieFrame* vp = frame_queue_peek_writable(is->pictq);
  if (!vp) return -1;
  // A size or format change records the new geometry under the lock and asks the main thread,
  // through an SDL event, to allocate the slot. The decoder then sleeps until the slot is
  // allocated or the video queue is aborted.
  if (!vp->allocated || vp->reallocate || vp->width != src->width || vp->height != src->height ||
      vp->format != src->format) {
    {
      std::lock_guard lock(is->pictq.mutex);
      vp->allocated = false;
      vp->reallocate = false;
      vp->width = src->width;
      vp->height = src->height;
      vp->format = src->format;
    }
    SDL_Event event{};
    event.type = kMovieEventAllocate;
    event.user.data1 = is;
    SDL_PushEvent(&event);
    std::unique_lock lock(is->pictq.mutex);
    while (!vp->allocated && !packet_queue_aborted(is->videoq)) is->pictq.cond.wait(lock);
    // On abort the thread tries to take its own event back. If the main thread already holds it,
    // the thread waits until allocate_movie_picture has finished or the whole player aborts, and
    // only then returns.
    if (packet_queue_aborted(is->videoq)) {
      lock.unlock();
      SDL_Event removed;
      if (SDL_PeepEvents(&removed, 1, SDL_GETEVENT, kMovieEventAllocate, kMovieEventAllocate) != 1) {
        // The main thread has the event: wait for its allocation, or for the end of everything.
        lock.lock();
        while (!vp->allocated && !is->abortRequest)
          is->pictq.cond.wait_for(lock, std::chrono::milliseconds(10));
      }
      return -1;
    }
  }
  // An empty buffer comes from a zero size; such a picture is neither converted nor pushed, and
  // the call still returns 0.
  if (vp->allocated && !vp->rgb.empty()) {
    TGraphicsInterface* g = GetGraphicsInterface();
    // Bicubic filtering is used when the render width exceeds the picture's width, bilinear
    // otherwise.
    const int flags = (g && g->GetRenderWidth() > src->width) ? SWS_BICUBIC : SWS_BILINEAR;
    is->imgConvertCtx =
        Ff().sws_getCachedContext(is->imgConvertCtx, vp->width, vp->height, static_cast<AVPixelFormat>(src->format),
                                  vp->width, vp->height, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
    if (!is->imgConvertCtx) {
      KES_LOG_ERROR("Cannot initialize the conversion context");
      MovieSettingsGlobal().endOfPlayback = true;
      return -1;
    }
    uint8_t* dst[4] = {vp->rgb.data(), nullptr, nullptr, nullptr};
    // Rows are packed at three bytes per pixel: 640 wide gives 1920 bytes per row.
    int dstLinesize[4] = {vp->width * 3, 0, 0, 0};
    Ff().sws_scale(is->imgConvertCtx, src->data, src->linesize, 0, vp->height, dst, dstLinesize);
    vp->pts = pts;
    vp->duration = duration;
    vp->pos = pos;
    vp->serial = serial;
    frame_queue_push(is->pictq);
  }
  return 0;
}

void allocate_movie_picture(MovieState* is) {
  // windex is the slot queue_picture is waiting on. A second event for a slot that is already
  // allocated returns at once.
  MovieFrame* vp = &is->pictq.queue[is->pictq.windex];
  int width, height;
  {
    std::lock_guard lock(is->pictq.mutex);
    if (vp->allocated) return;
    width = vp->width;
    height = vp->height;
  }
  // The slot's buffer is (re)made for the size the decoder reports; the renderer's video texture
  // follows when the picture is shown (display_movie_frame).
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 3);
  std::lock_guard lock(is->pictq.mutex);
  vp->rgb.swap(buffer);
  vp->allocated = true;  // an empty buffer makes queue_picture skip the picture
  // Wakes queue_picture's wait on the condition.
  is->pictq.cond.notify_all();
}
