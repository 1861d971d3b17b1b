// The cut-scene player's sound: sample frames resampled to 16-bit PCM at 22,050 Hz and played on
// an OpenAL source of the movie's own, fed by the output thread; the audio clock that times the
// pictures, the master clock choice, the picture delay rule and pausing.
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baselib/Log.h"
#include "baselib/Signal.h"
#include "mmedialib/AudioDevice.h"
#include "mmedialib/MovieState.h"
#include "mmedialib/SoundInterface.h"

namespace {
std::atomic<float> g_sourceGain{-1.0f};
std::atomic<bool> g_sourcePlaying{false};
}

float GetMovieSourceGain() { return g_sourceGain.load(); }
bool IsMovieSourcePlaying() { return g_sourcePlaying.load(); }

int audio_open(const AVChannelLayout* wanted, int /*wantedRate*/, MovieAudioParams& target) {
  Ff().av_channel_layout_uninit(&target.layout);
  const int channels = wanted ? wanted->nb_channels : 2;
  if (channels == 1)
    target.layout = AV_CHANNEL_LAYOUT_MONO;
  else if (channels == 2 || channels <= 0)
    target.layout = AV_CHANNEL_LAYOUT_STEREO;
  else
    target.layout = AV_CHANNEL_LAYOUT_STEREO_DOWNMIX;
  target.channels = target.layout.nb_channels;
  target.freq = kMovieOutputRate;
  target.fmt = AV_SAMPLE_FMT_S16;
  target.frameSize = Ff().av_samples_get_buffer_size(nullptr, target.channels, 1, target.fmt, 1);
  target.bytesPerSec = Ff().av_samples_get_buffer_size(nullptr, target.channels, target.freq, target.fmt, 1);
  if (target.bytesPerSec <= 0 || target.frameSize <= 0) {
    KES_LOG_ERROR("av_samples_get_buffer_size failed");
    return -1;
  }
  return 1024;
}

namespace {

// At the end of the sound the resampler gives up the samples it still holds; bytes, or -1.
int DrainResampler(MovieState* is) {
  if (!is->swrCtx || is->auddec.finished != is->audioq.serial || frame_queue_nb_remaining(is->sampq) > 0) return -1;
  const int count = Ff().swr_get_out_samples(is->swrCtx, 0);
  if (count <= 0) return -1;
  const int size = Ff().av_samples_get_buffer_size(nullptr, is->audioTgt.channels, count, is->audioTgt.fmt, 0);
  if (size <= 0) return -1;
  Ff().av_fast_malloc(&is->audioBuf1, &is->audioBuf1Size, static_cast<size_t>(size));
  if (!is->audioBuf1) return -1;
  uint8_t* out = is->audioBuf1;
  const int converted = Ff().swr_convert(is->swrCtx, &out, count, nullptr, 0);
  if (converted <= 0) return -1;
  is->audioBuf = is->audioBuf1;
  return converted * is->audioTgt.channels * Ff().av_get_bytes_per_sample(is->audioTgt.fmt);
}

}  // namespace

int decode_movie_audio(MovieState* is) {
  if (is->paused) return -1;
  const int drained = DrainResampler(is);
  if (drained > 0) return drained;
  MovieFrame* af;
  do {
    if (!(af = frame_queue_peek_readable(is->sampq))) return -1;
    frame_queue_next(is->sampq);
  } while (af->serial != is->audioq.serial);
  AVFrame* frame = af->frame;

  AVChannelLayout layout{};
  if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && frame->ch_layout.nb_channels > 0)
    Ff().av_channel_layout_copy(&layout, &frame->ch_layout);
  else
    Ff().av_channel_layout_default(&layout, std::max(frame->ch_layout.nb_channels, 1));
  const auto format = static_cast<AVSampleFormat>(frame->format);
  if (format != is->audioSrc.fmt || Ff().av_channel_layout_compare(&layout, &is->audioSrc.layout) != 0 ||
      frame->sample_rate != is->audioSrc.freq || !is->swrCtx) {
    Ff().swr_free(&is->swrCtx);
    if (Ff().swr_alloc_set_opts2(&is->swrCtx, &is->audioTgt.layout, is->audioTgt.fmt, is->audioTgt.freq, &layout,
                                 format, frame->sample_rate, 0, nullptr) < 0 ||
        Ff().swr_init(is->swrCtx) < 0) {
      Ff().av_log(
          nullptr, AV_LOG_ERROR,
          "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!\n",
          frame->sample_rate, Ff().av_get_sample_fmt_name(format), layout.nb_channels, is->audioTgt.freq,
          Ff().av_get_sample_fmt_name(is->audioTgt.fmt), is->audioTgt.channels);
      Ff().swr_free(&is->swrCtx);
      Ff().av_channel_layout_uninit(&layout);
      return -1;
    }
    Ff().av_channel_layout_uninit(&is->audioSrc.layout);
    Ff().av_channel_layout_copy(&is->audioSrc.layout, &layout);
    is->audioSrc.channels = layout.nb_channels;
    is->audioSrc.freq = frame->sample_rate;
    is->audioSrc.fmt = format;
  }
  Ff().av_channel_layout_uninit(&layout);

  // Room for everything the resampler can give now: the delayed samples plus this frame's.
  const int outCount = Ff().swr_get_out_samples(is->swrCtx, frame->nb_samples);
  const int outSize =
      Ff().av_samples_get_buffer_size(nullptr, is->audioTgt.channels, std::max(outCount, 1), is->audioTgt.fmt, 0);
  if (outCount < 0 || outSize < 0) {
    Ff().av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
    return -1;
  }
  Ff().av_fast_malloc(&is->audioBuf1, &is->audioBuf1Size, static_cast<size_t>(outSize));
  if (!is->audioBuf1) return AVERROR(ENOMEM);
  uint8_t* out = is->audioBuf1;
  const int converted = Ff().swr_convert(is->swrCtx, &out, std::max(outCount, 1),
                                         const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (converted < 0) {
    Ff().av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
    return -1;
  }
  is->audioBuf = is->audioBuf1;
  const int size = converted * is->audioTgt.channels * Ff().av_get_bytes_per_sample(is->audioTgt.fmt);
  is->audioClock = std::isnan(af->pts) ? NAN : af->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
  is->audioClockSerial = af->serial;
  return size;
}

void fill_movie_audio_buffer(MovieState* is, uint8_t* out, int size) {
  while (size > 0 && !is->abortRequest) {
    if (is->audioBufIndex >= static_cast<int>(is->audioBufSize)) {
      const int got = decode_movie_audio(is);
      if (got < 0) {
        is->audioBuf = is->silenceBuf;
        is->audioBufSize = sizeof is->silenceBuf / is->audioTgt.frameSize * is->audioTgt.frameSize;
      } else {
        is->audioBufSize = static_cast<unsigned>(got);
      }
      is->audioBufIndex = 0;
    }
    const int n = std::min(size, static_cast<int>(is->audioBufSize) - is->audioBufIndex);
    std::memcpy(out, is->audioBuf + is->audioBufIndex, static_cast<size_t>(n));
    size -= n;
    out += n;
    is->audioBufIndex += n;
  }
  is->audioWriteBufSize = static_cast<int>(is->audioBufSize) - is->audioBufIndex;
}

namespace {

bool AudioOutputGoesOn(MovieState* is) { return !is->abortRequest && is->audioStream >= 0; }

void ApplyGain(ALuint source) {
  MovieSettingsShared& s = MovieSettingsGlobal();
  if (!s.sound) return;
  TSignal request(kSoundSignalIsMuted), reply;
  s.sound->OnSignal(request, reply);
  const float gain = reply.values[0] != 0 ? 0.0f : static_cast<float>(s.soundLevel.load()) / 100.0f;
  alSourcef(source, AL_GAIN, gain);
  g_sourceGain = gain;
}

// How far the source has played into its queue, and the device's latency: the time from the
// mixing of a sample to its being heard. With AL_SOFT_source_latency both come from one query
// (the offset to the sample); without it the offset is the byte offset and the latency unknown.
struct TSourceClock {
  LPALGETSOURCEDVSOFT getSourcedv = nullptr;

  TSourceClock() {
    if (alIsExtensionPresent("AL_SOFT_source_latency"))
      getSourcedv = reinterpret_cast<LPALGETSOURCEDVSOFT>(alGetProcAddress("alGetSourcedvSOFT"));
  }
  // Seconds played since the start of the queue (processed buffers still queued included) and
  // the latency in seconds.
  void Query(ALuint source, double bytesPerSecond, double& offset, double& latency) const {
    offset = latency = 0.0;
    if (getSourcedv) {
      // A failed query leaves the values alone (the error state is shared with the other
      // threads on the context, so it is not asked).
      ALdouble values[2] = {-1.0, -1.0};
      getSourcedv(source, AL_SEC_OFFSET_LATENCY_SOFT, values);
      if (values[0] >= 0.0 && values[1] >= 0.0) {
        offset = values[0];
        latency = values[1];
        return;
      }
    }
    ALint bytes = 0;
    alGetSourcei(source, AL_BYTE_OFFSET, &bytes);
    offset = static_cast<double>(std::max(bytes, 0)) / bytesPerSecond;
  }
};

// Fills one OpenAL buffer; after queueing it the audio clock is set to the sound being heard:
// the time after the last decoded sample, less the decoded rest not handed out, less everything
// queued on the source and not yet played, less the device latency. OpenAL's offset counts from
// the start of the queue, processed buffers still queued included; the clock is set at the time
// the source was asked, as the fill may have waited for decoded samples.
void FillAndQueue(MovieState* is, ALuint source, ALuint buffer, uint8_t* scratch, const TSourceClock& sourceClock) {
  fill_movie_audio_buffer(is, scratch, kMovieAlBufferBytes);
  alBufferData(buffer, is->audioTgt.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, scratch,
               kMovieAlBufferBytes, kMovieOutputRate);
  alSourceQueueBuffers(source, 1, &buffer);
  if (std::isnan(is->audioClock) || is->paused) return;  // silence while paused moves no clock
  const double bytesPerSecond = is->audioTgt.bytesPerSec;
  const double askedAt = movie_now();
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  double offset, latency;
  sourceClock.Query(source, bytesPerSecond, offset, latency);
  const double pending = std::max(0.0, static_cast<double>(queued) * kMovieAlBufferBytes / bytesPerSecond - offset);
  set_clock_at(is->audclk,
               is->audioClock - pending - static_cast<double>(is->audioWriteBufSize) / bytesPerSecond - latency,
               is->audioClockSerial, askedAt);
  sync_clock_to_slave(is->extclk, is->audclk);
}

}  // namespace

namespace {

// Without an audio device the sound is still taken off its queue at its own pace, so that the
// audio clock runs and the movie ends.
void ConsumeWithoutDevice(MovieState* is) {
  std::vector<uint8_t> scratch(kMovieAlBufferBytes);
  while (AudioOutputGoesOn(is)) {
    const double start = movie_now();
    fill_movie_audio_buffer(is, scratch.data(), kMovieAlBufferBytes);
    if (!std::isnan(is->audioClock) && !is->paused) {
      set_clock_at(is->audclk, is->audioClock - static_cast<double>(is->audioWriteBufSize) / is->audioTgt.bytesPerSec,
                   is->audioClockSerial, start);
      sync_clock_to_slave(is->extclk, is->audclk);
    }
    const double due = start + static_cast<double>(kMovieAlBufferBytes) / is->audioTgt.bytesPerSec;
    while (AudioOutputGoesOn(is) && movie_now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

void movie_audio_output_thread(MovieState* is) {
  if (!soundengine::IsAudioContextAvailable()) {
    ConsumeWithoutDevice(is);
    return;
  }
  ALuint source = 0, buffers[2] = {0, 0};
  alGenSources(1, &source);
  alGenBuffers(2, buffers);
  if (alGetError() != AL_NO_ERROR) {
    if (alIsSource(source)) alDeleteSources(1, &source);
    return;
  }
  alSourcef(source, AL_PITCH, 1.0f);
  alSource3f(source, AL_POSITION, 0, 0, 0);
  alSource3f(source, AL_VELOCITY, 0, 0, 0);
  alSource3f(source, AL_DIRECTION, 0, 0, 0);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcei(source, AL_LOOPING, AL_FALSE);
  std::vector<uint8_t> scratch(kMovieAlBufferBytes);
  const TSourceClock sourceClock;
  if (AudioOutputGoesOn(is)) {
    ApplyGain(source);
    FillAndQueue(is, source, buffers[0], scratch.data(), sourceClock);
    FillAndQueue(is, source, buffers[1], scratch.data(), sourceClock);
    alSourcePlay(source);
    while (AudioOutputGoesOn(is)) {
      ApplyGain(source);
      ALint processed = 0;
      alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0 && AudioOutputGoesOn(is)) {
        ALuint b = 0;
        alSourceUnqueueBuffers(source, 1, &b);
        FillAndQueue(is, source, b, scratch.data(), sourceClock);
      }
      ALint state = 0;
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (is->paused) {
        // A paused movie is silent at once: what is queued waits in the source until it goes on.
        if (state == AL_PLAYING) alSourcePause(source);
      } else if (state != AL_PLAYING) {
        alSourcePlay(source);
      }
      alGetSourcei(source, AL_SOURCE_STATE, &state);
      g_sourcePlaying = state == AL_PLAYING;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  g_sourcePlaying = false;
  alSourceStop(source);
  alSourcei(source, AL_BUFFER, 0);
  alDeleteSources(1, &source);
  alDeleteBuffers(2, buffers);
}

void start_movie_audio_output(MovieState* is) {
  std::lock_guard lock(is->audioOutMutex);
  // A stepped movie's sound is taken off its queue by the event loop, in step with the pictures.
  if (is->stepped || is->audioOutStarted || is->audioOutClosed || is->audioStream < 0) return;
  is->audioOutStarted = true;
  is->audioOutThread = std::thread(movie_audio_output_thread, is);
}

void stop_movie_audio_output(MovieState* is) {
  std::lock_guard lock(is->audioOutMutex);
  is->audioOutClosed = true;
  if (is->audioOutThread.joinable()) is->audioOutThread.join();
}

double movie_master_clock(MovieState* is) {
  if (is->stepped) return is->steppedTime.load();
  return is->audioSt ? get_clock(is->audclk) : get_clock(is->extclk);
}

namespace {

int QueuedPackets(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  return q.count;
}

}  // namespace

void update_movie_external_clock_speed(MovieState* is) {
  constexpr double kSlowest = 0.900, kFastest = 1.010, kStep = 0.001;
  constexpr int kFewPackets = 2, kManyPackets = 10;
  // The external clock is the master when the movie has no sound.
  if (!is->realtime || is->paused || is->stepped || is->audioSt) return;
  const bool video = is->videoStream >= 0, audio = is->audioStream >= 0;
  const int videoPackets = video ? QueuedPackets(is->videoq) : 0;
  const int audioPackets = audio ? QueuedPackets(is->audioq) : 0;
  const double speed = is->extclk.speed;
  if ((video && videoPackets <= kFewPackets) || (audio && audioPackets <= kFewPackets))
    set_clock_speed(is->extclk, std::max(kSlowest, speed - kStep));
  else if ((!video || videoPackets > kManyPackets) && (!audio || audioPackets > kManyPackets))
    set_clock_speed(is->extclk, std::min(kFastest, speed + kStep));
  else if (speed != 1.0)  // back towards 1.0, without passing it
    set_clock_speed(is->extclk, speed < 1.0 ? std::min(1.0, speed + kStep) : std::max(1.0, speed - kStep));
}

double compute_movie_frame_delay(double delay, MovieState* is) {
  const double diff = get_clock(is->vidclk) - movie_master_clock(is);
  const double threshold = std::max(0.04, std::min(0.1, delay));
  if (!std::isnan(diff) && std::fabs(diff) < is->maxFrameDuration) {
    if (diff <= -threshold)
      delay = std::max(0.0, delay + diff);
    else if (diff >= threshold && delay > 0.1)
      delay = delay + diff;
    else if (diff >= threshold)
      delay = 2 * delay;
  }
  return delay;
}

double movie_frame_duration(MovieState* is, const MovieFrame* vp, const MovieFrame* nextvp) {
  if (vp->serial != nextvp->serial) return 0.0;
  const double duration = nextvp->pts - vp->pts;
  if (std::isnan(duration) || duration <= 0 || duration > is->maxFrameDuration) return vp->duration;
  return duration;
}

void toggle_movie_pause(MovieState* is) {
  // Pausing stops the audio clock where the sound is now, not at its last setting by a buffer
  // fill (up to a buffer earlier); resuming goes on from there, as the paused source does.
  set_clock(is->audclk, get_clock(is->audclk), is->audclk.serial);
  if (is->paused) {
    is->frameTimer += movie_now() - is->vidclk.lastUpdated;
    if (is->readPauseReturn != AVERROR(ENOSYS)) is->vidclk.paused = 0;
    set_clock(is->vidclk, get_clock(is->vidclk), is->vidclk.serial);
  }
  set_clock(is->extclk, get_clock(is->extclk), is->extclk.serial);
  is->paused = !is->paused;
  is->audclk.paused = is->vidclk.paused = is->extclk.paused = is->paused;
}
