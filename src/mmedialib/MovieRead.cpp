// The cut-scene player's state, its read thread (demultiplexing into the packet queues), the
// choice of streams by language and the opening and closing of one stream.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "baselib/ComposedFileManager.h"
#include "baselib/File.h"
#include "baselib/Log.h"
#include "baselib/Passwords.h"
#include "baselib/Random.h"
#include "baselib/StringConv.h"
#include "mmedialib/MovieFFMPEG.h"
#include "mmedialib/MovieState.h"
#include "platform/Clock.h"

namespace {

// A movie part file or an entry's copy in the private temporary folder read through TFile: a part
// file's first bytes are delivered plain when the header is scrambled, without the file on disk
// ever being written.
struct TMovieInput {
  // file is the TFile opened by OpenOwnInput; avio is the FFmpeg I/O context that reads it, freed
  // in CloseInput.
  TFile file;
  AVIOContext* avio = nullptr;
};

// FFmpeg's read callback: a zero-byte read is reported as AVERROR_EOF, and any other count is
// passed on.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
  auto* in = static_cast<TMovieInput*>(opaque);
  if (size <= 0) return 0;
  const uint32_t n = in->file.Read(buffer, static_cast<uint32_t>(size));
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

// FFmpeg's seek callback: AVSEEK_SIZE asks for the length and AVSEEK_FORCE is ignored. A target
// outside 0..length, such as SEEK_END with offset 1, gives -1; otherwise the callback returns the
// new position.
int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<TMovieInput*>(opaque);
  const int64_t length = in->file.GetLength();
  int64_t target;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return length;
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = in->file.GetPosition() + offset;
      break;
    case SEEK_END:
      target = length + offset;
      break;
    default:
      return -1;
  }
  if (target < 0 || target > length || !in->file.Seek(target, 0)) return -1;
  return in->file.GetPosition();
}

// Frees the I/O buffer through avio->buffer, which FFmpeg may have replaced since it was
// allocated, before freeing the context itself. Does nothing when there is no input.
void CloseInput(MovieState* is) {
  auto* in = static_cast<TMovieInput*>(is->input);
  if (!in) return;
  if (in->avio) {
    Ff().av_freep(&in->avio->buffer);
    Ff().avio_context_free(&in->avio);
  }
  delete in;
  is->input = nullptr;
}

// Opens a movie part file (header plain or as stored), or the copy of an entry in the private
// temporary folder, into the fresh demultiplexer context *ic. The copy is opened relative to the
// folder the process made and holds (TFile::Open), wherever that stands now, never through the
// folder's name or a link, and only under the name it was made with. On failure the context is
// freed and *ic is null, whichever step failed.
int OpenOwnInput(MovieState* is, AVFormatContext** ic, bool plain) {
  // Every failure before avformat_open_input frees the fresh context here.
  auto fail = [ic](int error) {
    Ff().avformat_free_context(*ic);
    *ic = nullptr;
    return error;
  };
  // Until it is released to is->input, the unique_ptr closes the file on any early return.
  auto in = std::make_unique<TMovieInput>();
  bool opened;
  // The temporary copy must open under exactly the stored name; a differing resolved name counts
  // as not found.
  if (is->temporaryFile) {
    const std::filesystem::path name(is->fileName);
    opened = in->file.Open(name) && in->file.GetFileName() == name;
  } else if (plain) {
    // With plain true the file goes through the container manager with the movie password; with
    // false the part file's path is opened directly.
    opened = TComposedFileManager::OpenMovieFile(in->file, is->entryName, GetMoviePassword());
  } else {
    std::filesystem::path name;
    opened = TComposedFileManager::GetMovieFileName(is->entryName, name) && in->file.Open(name);
  }
  if (!opened) return fail(AVERROR(ENOENT));
  constexpr int kBufferSize = 64 * 1024;
  auto* buffer = static_cast<uint8_t*>(Ff().av_malloc(kBufferSize));
  if (!buffer) return fail(AVERROR(ENOMEM));
  in->avio = Ff().avio_alloc_context(buffer, kBufferSize, 0, in.get(), ReadInput, nullptr, SeekInput);
  if (!in->avio) {
    Ff().av_free(buffer);
    return fail(AVERROR(ENOMEM));
  }
  (*ic)->pb = in->avio;
  (*ic)->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Ownership moves to the state before the open, so CloseInput can free the input both here on
  // failure and at the end of read_thread.
  is->input = in.release();
  const int r = Ff().avformat_open_input(ic, nullptr, nullptr, nullptr);
  if (r < 0) CloseInput(is);  // avformat_open_input freed the context and set *ic to null
  return r;
}

// A nonzero result makes FFmpeg's blocking calls give up, so an abort request also stops a stalled
// open or read.
int DecodeInterrupt(void* opaque) { return static_cast<MovieState*>(opaque)->abortRequest.load(); }

// Posts the quit event with the state pointer attached, so the event loop can tell which movie the
// event concerns.
void PushQuit(MovieState* is) {
  SDL_Event event{};
  event.type = kMovieEventQuit;
  event.user.data1 = is;
  SDL_PushEvent(&event);
}

// True when the reader need not feed this queue: the stream is absent, the queue is aborted, the
// stream is an attached picture (queued only once), or more than five packets are waiting.
bool StreamHasEnoughPackets(AVStream* st, int streamId, MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  return streamId < 0 || q.abortRequest || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) || q.count > 5;
}

int QueueSize(MoviePacketQueue& q) {
  std::lock_guard lock(q.mutex);
  return q.size;
}

// FFmpeg's decoders of the VP3 family (Theora), decoding several pictures at once on their
// threads, make a picture's thread wait for the rows of its reference picture only before its luma
// blocks: a chroma block can be copied from rows that the reference's thread has not drawn yet,
// a band of the picture comes out green (its chroma still zero), and the pictures after it carry
// the band up to the next key picture. These decoders get slice threads only, which they do not
// have: they decode one picture at a time.
bool DecodesOnePictureAtATime(AVCodecID id) {
  return id == AV_CODEC_ID_THEORA || id == AV_CODEC_ID_VP3 || id == AV_CODEC_ID_VP4;
}

// The test hook's longest pause after a band of a picture (movie_band_pause_for_tests), taken on
// whichever of the picture decoder's threads drew the band.
std::atomic<int> g_bandPause{0};

// Sleeps for a random 0..N microseconds, where N is the test hook's value.
void PauseAfterBand(AVCodecContext*, const AVFrame*, int*, int, int, int) {
  std::this_thread::sleep_for(std::chrono::microseconds(RandomBelow(static_cast<uint64_t>(g_bandPause.load()) + 1)));
}

// True once the decoder has reported finished on the queue's current serial and its frame queue
// has nothing more to show. A finish reported before a flush does not count.
bool PlayedOut(MovieDecoder& d, MoviePacketQueue& q, MovieFrameQueue& f) {
  int serial;
  {
    std::lock_guard lock(q.mutex);
    serial = q.serial;
  }
  return d.finished == serial && frame_queue_nb_remaining(f) == 0;
}

}  // namespace

// The hook's value in microseconds, clamped to 0..100000. An unset or unparsable variable gives 0.
int movie_band_pause_for_tests() {
  const char* value = std::getenv("KES_TEST_MOVIE_BAND_PAUSE_US");
  return value ? std::clamp(std::atoi(value), 0, 100000) : 0;
}

namespace {
// The exchange in open_movie_stream clears this flag, so only the next start fails.
std::atomic<bool> g_failNextState{false};
}

void movie_fail_next_state_for_tests() { g_failNextState = true; }

// Builds the state and starts read_thread. Returns null when the test switch is set or when
// allocation, a frame queue or the thread fails; close_movie_stream cleans up after the later
// failures. fileName is kept to at most 1023 bytes.
MovieState* open_movie_stream(const std::string& fileName, const std::wstring& entryName, bool plainHeader,
                              bool temporaryFile) {
  if (g_failNextState.exchange(false)) return nullptr;
  auto* is = new (std::nothrow) MovieState();
  if (!is) return nullptr;
  is->fileName = fileName.substr(0, 1023);
  is->entryName = entryName;
  is->plainHeader = plainHeader;
  is->temporaryFile = temporaryFile;
  // Pictures keep the last shown frame and subtitles do not. Each frame queue is wired to its
  // packet queue, so an abort of the packet queue releases its waiters.
  if (frame_queue_init(is->pictq, &is->videoq, kMoviePictureSlots, 1) < 0 ||
      frame_queue_init(is->subpq, &is->subtitleq, 16, 0) < 0 || frame_queue_init(is->sampq, &is->audioq, 9, 1) < 0) {
    close_movie_stream(is);
    return nullptr;
  }
  // The video and audio clocks read NAN after a flush of their queues. The external clock checks
  // its own serial, so a serial mismatch never makes it NAN.
  init_clock(is->vidclk, &is->videoq.serial);
  init_clock(is->audclk, &is->audioq.serial);
  init_clock(is->extclk, &is->extclk.serial);
  is->audioClockSerial = -1;
  is->avSyncType = kSyncAudioMaster;
  // A movie under the frame clock is stepped, and read_thread then does not end it itself.
  is->stepped = PlatformFrameClockOn();
  try {
    // The thread is started last because it reads the fields set above.
    is->readThread = std::thread(read_thread, is);
  } catch (...) {
    close_movie_stream(is);
    return nullptr;
  }
  return is;
}

namespace {
TMovieStatistics g_lastStatistics;
}

TMovieStatistics GetLastMovieStatistics() { return g_lastStatistics; }

// Records the statistics first, then tears down in order. It raises abort and wakes the reader,
// then joins the reader, whose exit closes the decoders and the input. After that it stops audio
// output and frees the queued packets and frames. is is deleted, so the pointer is dead
// afterwards.
void close_movie_stream(MovieState* is) {
  g_lastStatistics.presented = static_cast<int>(is->framesPresented);
  g_lastStatistics.droppedEarly = is->frameDropsEarly;
  g_lastStatistics.droppedLate = is->frameDropsLate;
  KES_LOG_INFO("Movie '%s' closed: %d pictures presented, %d dropped early, %d dropped late", is->fileName,
               static_cast<int>(is->framesPresented), is->frameDropsEarly.load(), is->frameDropsLate.load());
  is->abortRequest = 1;
  is->continueReadCond.notify_all();
  if (is->readThread.joinable()) is->readThread.join();
  stop_movie_audio_output(is);
  packet_queue_flush(is->videoq);
  packet_queue_flush(is->audioq);
  packet_queue_flush(is->subtitleq);
  frame_queue_destroy(is->pictq);
  frame_queue_destroy(is->sampq);
  frame_queue_destroy(is->subpq);
  Ff().sws_freeContext(is->imgConvertCtx);
  delete is;
}

// Accepts null. It also drops the video texture and any pending events of the movie's own event
// range.
void shutdown_movie(MovieState* is) {
  if (is) close_movie_stream(is);
  forget_movie_video_texture();
  SDL_FlushEvents(kMovieEventAllocate, kMovieEventQuit);  // nothing of this movie reaches the next
  Ff().avformat_network_deinit();
}

// Video is FFmpeg's best stream, and audio is the best stream related to it unless a stream of the
// wanted language exists, in which case the last such stream wins. Subtitles are chosen only by
// language, again the last match winning. Each stream not found is -1.
void choose_movie_streams(AVFormatContext* ic, const std::string& audioLanguage, const std::string& subtitleLanguage,
                          int& video, int& audio, int& subtitle) {
  video = Ff().av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio = Ff().av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  if (video < 0) video = -1;
  if (audio < 0) audio = -1;
  subtitle = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (!subtitleLanguage.empty() && stream_matches_language(ic->streams[i], AVMEDIA_TYPE_SUBTITLE, subtitleLanguage))
      subtitle = static_cast<int>(i);
    if (!audioLanguage.empty() && stream_matches_language(ic->streams[i], AVMEDIA_TYPE_AUDIO, audioLanguage))
      audio = static_cast<int>(i);
  }
}

// Runs on its own thread: opens the input, picks and opens the streams, then feeds the packet
// queues until an abort, the end of play or an I/O error. On exit it posts the quit event, except
// during an abort or after an I/O error.
void read_thread(MovieState* is) {
  MovieSettingsShared& settings = MovieSettingsGlobal();
  int ret = 0;
  AVFormatContext* ic = nullptr;
  AVPacket* pkt = nullptr;
  bool ioError = false;
  int streamIndex[3] = {-1, -1, -1};  // video, audio, subtitle
  is->eof = 0;

  ic = Ff().avformat_alloc_context();
  pkt = Ff().av_packet_alloc();
  if (!ic || !pkt) {
    KES_LOG_ERROR("Could not allocate context (ffmpeg)");
    ret = AVERROR(ENOMEM);
    goto fail;
  }
  ic->interrupt_callback.callback = DecodeInterrupt;
  ic->interrupt_callback.opaque = is;
  // A non-empty entryName means a part file, which is tried with both header ways.
  if (!is->entryName.empty()) {
    // A movie part file: as the game says it is stored, else the other way round.
    ret = OpenOwnInput(is, &ic, is->plainHeader);
    // The failed open freed the context, so the second try needs a fresh one.
    if (ret < 0 && !is->abortRequest) {
      ic = Ff().avformat_alloc_context();
      if (ic) {
        ic->interrupt_callback.callback = DecodeInterrupt;
        ic->interrupt_callback.opaque = is;
        ret = OpenOwnInput(is, &ic, !is->plainHeader);
      }
    }
  } else if (is->temporaryFile) {
    ret = OpenOwnInput(is, &ic, false);
  } else {
    ret = Ff().avformat_open_input(&ic, is->fileName.c_str(), nullptr, nullptr);
  }
  // The failing open has already freed the context, so the fail path must not close it.
  if (ret < 0) {
    ic = nullptr;
    if (!is->abortRequest) KES_LOG_WARNING("Could not open video file '%s'", is->fileName);
    ret = -1;
    goto fail;
  }
  is->ic = ic;
  Ff().av_format_inject_global_side_data(ic);
  if (Ff().avformat_find_stream_info(ic, nullptr) < 0) {
    KES_LOG_ERROR("Could not find codec parameters '%s'", is->fileName);
    ret = -1;
    goto fail;
  }
  // Clears an end flag that stream probing may have left set.
  if (ic->pb) ic->pb->eof_reached = 0;
  if (ic->duration > 0) is->duration = static_cast<double>(ic->duration) / AV_TIME_BASE;
  // The limit is 10 seconds for formats whose timestamps may jump, and 3600 otherwise.
  is->maxFrameDuration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
  is->realtime = movie_source_is_realtime(ic->iformat->name, ic->pb != nullptr, is->fileName);

  // Every stream is discarded until stream_component_open turns its chosen ones back on, so the
  // demultiplexer skips the unused streams.
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  choose_movie_streams(ic, ToUtf8(settings.audioLanguage).substr(0, 99), ToUtf8(settings.subtitleLanguage).substr(0, 99),
                       streamIndex[0], streamIndex[1], streamIndex[2]);
  if (streamIndex[1] >= 0) stream_component_open(is, streamIndex[1]);
  if (streamIndex[0] >= 0) stream_component_open(is, streamIndex[0]);
  if (streamIndex[2] >= 0) stream_component_open(is, streamIndex[2]);
  is->streamsOpened = true;
  // A stream that failed to open keeps its index at -1. Without video and without audio there is
  // nothing to play.
  if (is->videoStream < 0 && is->audioStream < 0) {
    KES_LOG_ERROR("%s: could not open codecs", is->fileName);
    ret = -1;
    goto fail;
  }

  while (!is->abortRequest) {
    // Pauses or resumes the demultiplexer only when paused has changed.
    if (is->paused != is->lastPaused) {
      is->lastPaused = is->paused;
      if (is->paused)
        is->readPauseReturn = Ff().av_read_pause(ic);
      else
        Ff().av_read_play(ic);
    }
    // The attached picture is queued once, followed by an end packet so that the decoder outputs
    // it at once.
    if (is->queueAttachmentsReq) {
      if (is->videoSt && (is->videoSt->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVPacket* copy = Ff().av_packet_alloc();
        if (copy && Ff().av_packet_ref(copy, &is->videoSt->attached_pic) == 0) {
          packet_queue_put(is->videoq, copy);
          packet_queue_put_null(is->videoq, is->videoStream);
        } else {
          Ff().av_packet_free(&copy);
        }
      }
      is->queueAttachmentsReq = 0;
    }
    // For a source that is not realtime, the reader waits up to 10 ms when the queues together
    // hold more than 15 MiB, or when every opened stream has more than five packets. Signalling
    // continueReadCond ends the wait early.
    if (!is->realtime &&
        (QueueSize(is->audioq) + QueueSize(is->videoq) + QueueSize(is->subtitleq) > 15 * 1024 * 1024 ||
         (StreamHasEnoughPackets(is->audioSt, is->audioStream, is->audioq) &&
          StreamHasEnoughPackets(is->videoSt, is->videoStream, is->videoq) &&
          StreamHasEnoughPackets(is->subtitleSt, is->subtitleStream, is->subtitleq)))) {
      std::unique_lock lock(is->waitMutex);
      is->continueReadCond.wait_for(lock, std::chrono::milliseconds(10));
      continue;
    }
    // A stepped movie is ended by its event loop, at a pass of the frame clock.
    if (!is->paused && !is->stepped && (!is->audioSt || PlayedOut(is->auddec, is->audioq, is->sampq)) &&
        (!is->videoSt || PlayedOut(is->viddec, is->videoq, is->pictq))) {
      ret = AVERROR_EOF;
      break;
    }
    ret = Ff().av_read_frame(ic, pkt);
    if (ret < 0) {
      // At the end of input each stream gets one end packet, only once per end because of is->eof.
      // The loop then keeps polling every 10 ms.
      if ((ret == AVERROR_EOF || Ff().avio_feof(ic->pb)) && !is->eof) {
        if (is->videoStream >= 0) packet_queue_put_null(is->videoq, is->videoStream);
        if (is->audioStream >= 0) packet_queue_put_null(is->audioq, is->audioStream);
        if (is->subtitleStream >= 0) packet_queue_put_null(is->subtitleq, is->subtitleStream);
        is->eof = 1;
      }
      // An I/O error stops reading without a quit event; the thread then idles until the abort.
      if (ic->pb && ic->pb->error) {
        ioError = true;
        ret = 0;
        break;
      }
      std::unique_lock lock(is->waitMutex);
      is->continueReadCond.wait_for(lock, std::chrono::milliseconds(10));
      ret = 0;
      continue;
    }
    // A successful read means the input is no longer at its end, so a later end gets fresh end
    // packets.
    is->eof = 0;
    AVPacket* queued = Ff().av_packet_alloc();
    if (!queued) {
      Ff().av_packet_unref(pkt);
      continue;
    }
    Ff().av_packet_move_ref(queued, pkt);
    // Packets are routed by stream. Packets of unchosen streams, and of an attached-picture video
    // stream, are freed.
    if (queued->stream_index == is->audioStream)
      packet_queue_put(is->audioq, queued);
    else if (queued->stream_index == is->videoStream && !(is->videoSt->disposition & AV_DISPOSITION_ATTACHED_PIC))
      packet_queue_put(is->videoq, queued);
    else if (queued->stream_index == is->subtitleStream)
      packet_queue_put(is->subtitleq, queued);
    else
      Ff().av_packet_free(&queued);
  }
  if (ioError)
    while (!is->abortRequest) std::this_thread::sleep_for(std::chrono::milliseconds(100));

// The shared exit closes whichever streams are open, then the demultiplexer and the input.
fail:
  if (is->audioStream >= 0) stream_component_close(is, is->audioStream);
  if (is->videoStream >= 0) stream_component_close(is, is->videoStream);
  if (is->subtitleStream >= 0) stream_component_close(is, is->subtitleStream);
  if (ic) Ff().avformat_close_input(&ic);
  is->ic = nullptr;
  CloseInput(is);
  Ff().av_packet_free(&pkt);
  // Reports an ended or failed movie to the event loop, but not during a requested abort.
  if (ret != 0 && !is->abortRequest) PushQuit(is);
}

// A source is realtime for the RTP, RTSP and SDP formats, or when a context with I/O has a name
// starting with rtp: or udp:. Realtime sources skip the reader's queue-size wait.
bool movie_source_is_realtime(const char* formatName, bool ownIo, const std::string& name) {
  if (formatName &&
      (!std::strcmp(formatName, "rtp") || !std::strcmp(formatName, "rtsp") || !std::strcmp(formatName, "sdp")))
    return true;
  return ownIo && (name.rfind("rtp:", 0) == 0 || name.rfind("udp:", 0) == 0);
}

// Creates, configures and opens a decoder for the stream, turns the stream's discard off and
// starts its decoder thread. Returns 0 or a negative error; on error the codec context is freed.
int stream_component_open(MovieState* is, int streamIndex) {
  AVFormatContext* ic = is->ic;
  if (streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams)) return -1;
  AVStream* st = ic->streams[streamIndex];
  const AVCodec* codec = Ff().avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    KES_LOG_ERROR("No codec could be found with id %d", static_cast<int>(st->codecpar->codec_id));
    return -1;
  }
  AVCodecContext* avctx = Ff().avcodec_alloc_context3(codec);
  if (!avctx) return AVERROR(ENOMEM);
  int ret = Ff().avcodec_parameters_to_context(avctx, st->codecpar);
  if (ret < 0) {
    Ff().avcodec_free_context(&avctx);
    return ret;
  }
  avctx->pkt_timebase = st->time_base;
  // The VP3 family is limited to slice threads; see DecodesOnePictureAtATime for why.
  if (DecodesOnePictureAtATime(codec->id)) avctx->thread_type = FF_THREAD_SLICE;
  // The hook is read again at each video open. g_bandPause is shared with PauseAfterBand on the
  // decoder's threads.
  if (avctx->codec_type == AVMEDIA_TYPE_VIDEO && (g_bandPause = movie_band_pause_for_tests()) > 0)
    avctx->draw_horiz_band = PauseAfterBand;
  AVDictionary* opts = nullptr;
  // The decoder picks its own thread count.
  Ff().av_dict_set(&opts, "threads", "auto", 0);
  if ((ret = Ff().avcodec_open2(avctx, codec, &opts)) < 0) {
    Ff().av_dict_free(&opts);
    Ff().avcodec_free_context(&avctx);
    return ret;
  }
  // avcodec_open2 leaves in opts the options it did not use, and any leftover option makes the
  // open fail.
  if (const AVDictionaryEntry* t = Ff().av_dict_get(opts, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
    KES_LOG_ERROR("Option %s not found.", std::string(t->key));
    Ff().av_dict_free(&opts);
    Ff().avcodec_free_context(&avctx);
    return AVERROR_OPTION_NOT_FOUND;
  }
  Ff().av_dict_free(&opts);
  is->eof = 0;
  st->discard = AVDISCARD_DEFAULT;
  switch (avctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      // A non-negative result is the output's buffer size, stored as audioHwBufSize. The source
      // format is then set equal to the target format.
      if ((ret = audio_open(&avctx->ch_layout, avctx->sample_rate, is->audioTgt)) < 0) {
        Ff().avcodec_free_context(&avctx);
        st->discard = AVDISCARD_ALL;
        return ret;
      }
      is->audioHwBufSize = ret;
      is->audioSrc.freq = is->audioTgt.freq;
      is->audioSrc.channels = is->audioTgt.channels;
      Ff().av_channel_layout_copy(&is->audioSrc.layout, &is->audioTgt.layout);
      is->audioSrc.fmt = is->audioTgt.fmt;
      is->audioBufSize = 0;
      is->audioBufIndex = 0;
      is->audioSt = st;
      decoder_init(is->auddec, avctx, is->audioq, is->continueReadCond);
      // For formats that cannot seek by searching, the decoder is given the stream's start time.
      if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
          !ic->iformat->read_seek) {
        is->auddec.startPts = st->start_time;
        is->auddec.startPtsTb = st->time_base;
      }
      is->audioStream = streamIndex;
      decoder_start(is->auddec, audio_decoder_thread, is);
      break;
    }
    case AVMEDIA_TYPE_VIDEO:
      is->videoSt = st;
      decoder_init(is->viddec, avctx, is->videoq, is->continueReadCond);
      is->videoStream = streamIndex;
      decoder_start(is->viddec, video_decoder_thread, is);
      // Makes the read loop queue an attached picture once.
      is->queueAttachmentsReq = 1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      is->subtitleSt = st;
      decoder_init(is->subdec, avctx, is->subtitleq, is->continueReadCond);
      is->subtitleStream = streamIndex;
      decoder_start(is->subdec, subtitle_decoder_thread, is);
      break;
    default:
      Ff().avcodec_free_context(&avctx);
      st->discard = AVDISCARD_ALL;
      return -1;
  }
  return 0;
}

// Stops and frees the decoder of the stream's type and marks the stream discarded. Does nothing
// for an index out of range or a closed context. For audio it also stops the output and frees the
// resampler and the audio buffer.
void stream_component_close(MovieState* is, int streamIndex) {
  AVFormatContext* ic = is->ic;
  if (!ic || streamIndex < 0 || streamIndex >= static_cast<int>(ic->nb_streams)) return;
  AVStream* st = ic->streams[streamIndex];
  switch (st->codecpar->codec_type) {
    case AVMEDIA_TYPE_AUDIO:
      is->audioStream = -1;
      decoder_abort(is->auddec, is->sampq);
      stop_movie_audio_output(is);
      decoder_destroy(is->auddec);
      Ff().swr_free(&is->swrCtx);
      Ff().av_freep(&is->audioBuf1);
      is->audioBuf1Size = 0;
      is->audioBuf = nullptr;
      is->audioSt = nullptr;
      is->audioStream = -1;
      break;
    case AVMEDIA_TYPE_VIDEO:
      decoder_abort(is->viddec, is->pictq);
      decoder_destroy(is->viddec);
      is->videoSt = nullptr;
      is->videoStream = -1;
      break;
    case AVMEDIA_TYPE_SUBTITLE:
      decoder_abort(is->subdec, is->subpq);
      decoder_destroy(is->subdec);
      is->subtitleSt = nullptr;
      is->subtitleStream = -1;
      break;
    default:
      break;
  }
  st->discard = AVDISCARD_ALL;
}
