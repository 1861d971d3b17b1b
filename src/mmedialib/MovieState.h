// The inside of the cut-scene player: the state of the movie that plays, its packet and frame
// queues, clocks and decoders, and the functions of the read, decoder and audio output threads
// and of the main thread's event loop. Only one movie plays at a time; the values of the current
// movie that every thread reads are the module-wide settings below.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// FFmpeg's headers and the table of its functions (the libraries open when a movie starts).
#include "baselib/FfmpegLibraries.h"

class TPictureIO;
class TSignalSlot;
class TSoundInterface;

// SDL user event types of the player.
inline constexpr uint32_t kMovieEventAllocate = 0x8000;  // data1: the MovieState
inline constexpr uint32_t kMovieEventRefresh = 0x8001;
inline constexpr uint32_t kMovieEventQuit = 0x8002;  // data1: the MovieState

inline constexpr int kMovieOutputRate = 22050;
inline constexpr int kMovieAlBufferBytes = 4096;
inline constexpr int kMoviePictureSlots = 3;

// Module-wide settings of the current movie.
struct MovieSettingsShared {
  TSoundInterface* sound = nullptr;
  TSignalSlot* fontManager = nullptr;
  TPictureIO* pauseScreen = nullptr;
  int subtitleX = -1, subtitleY = -1;
  std::wstring subtitleLanguage, audioLanguage;
  std::atomic<int> soundLevel{128};
  std::atomic<bool> endOfPlayback{false};
  bool frameShown = false;
  bool standalone = false;
};
MovieSettingsShared& MovieSettingsGlobal();

struct MoviePacketQueue {
  std::deque<std::pair<AVPacket*, int>> packets;  // packet (or the flush marker) and its serial
  int count = 0;
  int size = 0;
  int abortRequest = 1;
  int serial = 0;
  int waiting = 0;  // the reader waits in packet_queue_get for a packet (what it took is handled)
  std::mutex mutex;
  std::condition_variable cond;
};

// The unique packet that marks a discontinuity; putting it increments the queue's serial.
AVPacket* MovieFlushPacket();

void packet_queue_start(MoviePacketQueue& q);
int packet_queue_put(MoviePacketQueue& q, AVPacket* packet);  // takes the packet
int packet_queue_put_null(MoviePacketQueue& q, int streamIndex);
// -1 aborted, 0 empty (not blocking), 1 with the packet (owned by the caller unless the flush marker).
int packet_queue_get(MoviePacketQueue& q, AVPacket** packet, bool block, int* serial);
void packet_queue_abort(MoviePacketQueue& q);
bool packet_queue_aborted(MoviePacketQueue& q);
void packet_queue_flush(MoviePacketQueue& q);

struct MovieFrame {
  AVFrame* frame = nullptr;
  AVSubtitle sub{};
  bool hasSub = false;
  int serial = 0;
  double pts = 0.0;
  double duration = 0.0;
  int64_t pos = -1;
  // Pictures: the RGB pixels (3 bytes a pixel, top row first) and the size they were made for.
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  int format = -1;
  bool allocated = false;
  bool reallocate = false;
};

struct MovieFrameQueue {
  MovieFrame queue[16];
  int rindex = 0, windex = 0, size = 0, maxSize = 0;
  int keepLast = 0, rindexShown = 0;
  std::mutex mutex;
  std::condition_variable cond;
  MoviePacketQueue* pktq = nullptr;
};

int frame_queue_init(MovieFrameQueue& f, MoviePacketQueue* pktq, int maxSize, int keepLast);
void frame_queue_destroy(MovieFrameQueue& f);
void frame_queue_signal(MovieFrameQueue& f);
MovieFrame* frame_queue_peek_writable(MovieFrameQueue& f);
MovieFrame* frame_queue_peek_readable(MovieFrameQueue& f);
MovieFrame* frame_queue_peek(MovieFrameQueue& f);
MovieFrame* frame_queue_peek_next(MovieFrameQueue& f);
MovieFrame* frame_queue_peek_last(MovieFrameQueue& f);
void frame_queue_push(MovieFrameQueue& f);
void frame_queue_next(MovieFrameQueue& f);
int frame_queue_nb_remaining(MovieFrameQueue& f);

struct MovieClock {
  double pts = NAN;
  double ptsDrift = 0.0;
  double lastUpdated = 0.0;
  double speed = 1.0;
  int serial = -1;
  int paused = 0;
  const int* queueSerial = nullptr;
};

double movie_now();
void init_clock(MovieClock& c, const int* queueSerial);
double get_clock(const MovieClock& c);
void set_clock_at(MovieClock& c, double pts, int serial, double time);
void set_clock(MovieClock& c, double pts, int serial);
// Goes on from the clock's current value at the new speed.
void set_clock_speed(MovieClock& c, double speed);
void sync_clock_to_slave(MovieClock& c, const MovieClock& slave);

struct MovieAudioParams {
  int freq = 0;
  int channels = 0;
  AVChannelLayout layout{};
  AVSampleFormat fmt = AV_SAMPLE_FMT_NONE;
  int frameSize = 0;
  int bytesPerSec = 0;
};

struct MovieState;

struct MovieDecoder {
  AVPacket* pkt = nullptr;
  AVCodecContext* avctx = nullptr;
  MoviePacketQueue* queue = nullptr;
  std::condition_variable* emptyQueueCond = nullptr;
  int packetPending = 0;
  int pktSerial = -1;
  int finished = 0;
  int64_t startPts = AV_NOPTS_VALUE;
  AVRational startPtsTb{};
  int64_t nextPts = AV_NOPTS_VALUE;
  AVRational nextPtsTb{};
  std::thread thread;
};

enum { kSyncAudioMaster = 0, kSyncExternalMaster = 2 };

struct MovieState {
  // control
  std::atomic<int> abortRequest{0};
  std::atomic<int> paused{0};  // set by the display loop, read by the read and audio output threads
  int lastPaused = 0;
  int readPauseReturn = 0;
  int forceRefresh = 0;
  std::atomic<int> queueAttachmentsReq{0};
  int eof = 0;
  // threads
  std::thread readThread;
  std::thread audioOutThread;  // started and joined under audioOutMutex
  bool audioOutStarted = false;
  bool audioOutClosed = false;
  std::mutex audioOutMutex;
  // input
  std::string fileName;
  std::wstring entryName;     // a movie entry name read through the program's own I/O, else empty
  bool plainHeader = false;   // the entry's first 300 bytes are made plain while reading
  bool temporaryFile = false;  // fileName: an entry's copy in the private temporary folder (own I/O)
  void* input = nullptr;      // the program's own I/O (see MovieRead.cpp)
  AVFormatContext* ic = nullptr;
  int realtime = 0;
  double maxFrameDuration = 3600.0;
  std::atomic<double> duration{0.0};  // seconds, once the stream information is read
  std::mutex waitMutex;
  std::condition_variable continueReadCond;
  // streams
  std::atomic<int> audioStream{-1}, videoStream{-1}, subtitleStream{-1};
  std::atomic<bool> streamsOpened{false};  // the read thread has opened the chosen streams
  AVStream* audioSt = nullptr;
  AVStream* videoSt = nullptr;
  AVStream* subtitleSt = nullptr;
  MovieDecoder auddec, viddec, subdec;
  // queues
  MoviePacketQueue audioq, videoq, subtitleq;
  MovieFrameQueue pictq, subpq, sampq;
  // clocks
  MovieClock audclk, vidclk, extclk;
  int avSyncType = kSyncAudioMaster;
  double frameTimer = 0.0;
  std::atomic<int> frameDropsEarly{0}, frameDropsLate{0};
  // audio
  MovieAudioParams audioTgt, audioSrc;
  int audioHwBufSize = 0;
  const uint8_t* audioBuf = nullptr;
  unsigned audioBufSize = 0;
  int audioBufIndex = 0;
  int audioWriteBufSize = 0;
  uint8_t* audioBuf1 = nullptr;
  unsigned audioBuf1Size = 0;
  uint8_t silenceBuf[512] = {};
  SwrContext* swrCtx = nullptr;
  double audioClock = NAN;
  int audioClockSerial = -1;
  // pictures
  SwsContext* imgConvertCtx = nullptr;
  // counters for the display
  int64_t framesPresented = 0;
  double lastPresentTime = 0.0;
  // Test hook: under a scripted run's frame clock the movie is stepped (see stepped_event_loop):
  // its time follows the frame clock, the read thread does not end it, its sound is not played.
  bool stepped = false;
  std::atomic<double> steppedTime{NAN};  // the movie's time in this pass, NaN before the first
  int64_t steppedLastNs = 0;             // the frame clock at the last pass
  double steppedVideoEnd = 0.0;          // where the last picture shown ends
  double steppedAudioEnd = 0.0;          // where the last sound taken off its queue ends
};

// Test hook: KES_TEST_MOVIE_BAND_PAUSE_US=N (at most 100000) makes the picture decoder pause a
// random 0 to N microseconds after each band of a picture it has drawn, on whichever of its threads
// drew it, so that threads decoding several pictures at once meet at ever other moments; 0 without.
int movie_band_pause_for_tests();

// State, read thread and streams.
// temporaryFile: fileName names a copy in the process's private temporary folder (see
// MovieRead.cpp's OpenOwnInput).
MovieState* open_movie_stream(const std::string& fileName, const std::wstring& entryName, bool plainHeader,
                              bool temporaryFile = false);
// Test hook: the next open_movie_stream fails as when memory or a thread cannot be had.
void movie_fail_next_state_for_tests();
void close_movie_stream(MovieState* is);
void shutdown_movie(MovieState* is);
int stream_component_open(MovieState* is, int streamIndex);
void stream_component_close(MovieState* is, int streamIndex);
void read_thread(MovieState* is);
// Whether the input is a real-time source (read without the queue limit): the formats "rtp",
// "rtsp" and "sdp", and an input with an I/O context of its own whose name begins with "rtp:" or
// "udp:".
bool movie_source_is_realtime(const char* formatName, bool ownIo, const std::string& name);

// Language tags: both normalised through the ISO 639-2 list (codes become the English name) and
// compared exactly. wanted is UTF-8.
std::string normalise_movie_language(const std::string& code);
bool stream_matches_language(const AVStream* st, AVMediaType type, const std::string& wanted);
// The stream choice of the read thread, for the given languages (UTF-8); -1 for none.
void choose_movie_streams(AVFormatContext* ic, const std::string& audioLanguage, const std::string& subtitleLanguage,
                          int& video, int& audio, int& subtitle);

// Decoders.
void decoder_init(MovieDecoder& d, AVCodecContext* avctx, MoviePacketQueue& q, std::condition_variable& cond);
void decoder_start(MovieDecoder& d, void (*fn)(MovieState*), MovieState* is);
void decoder_abort(MovieDecoder& d, MovieFrameQueue& fq);
void decoder_destroy(MovieDecoder& d);
int movie_decode_frame(MovieDecoder& d, AVFrame* frame, AVSubtitle* sub);
void audio_decoder_thread(MovieState* is);
void video_decoder_thread(MovieState* is);
void subtitle_decoder_thread(MovieState* is);
int queue_picture(MovieState* is, AVFrame* src, double pts, double duration, int64_t pos, int serial);
void allocate_movie_picture(MovieState* is);

// Audio output and clocks.
int audio_open(const AVChannelLayout* wanted, int wantedRate, MovieAudioParams& target);
int decode_movie_audio(MovieState* is);
// Gathers 4096 bytes into out; the audio clock is set afterwards by the caller from what is queued.
void fill_movie_audio_buffer(MovieState* is, uint8_t* out, int size);
void movie_audio_output_thread(MovieState* is);
double movie_master_clock(MovieState* is);
// A real-time source timed by the external clock (no sound, not paused) keeps its packet queues
// from running dry or over: the clock slows down to 0.9 while a present stream has at most 2
// packets queued, speeds up to 1.01 while every present stream has more than 10, and otherwise
// returns to 1.0, by 0.001 a call. Anything else leaves the speed alone.
void update_movie_external_clock_speed(MovieState* is);
double compute_movie_frame_delay(double delay, MovieState* is);
double movie_frame_duration(MovieState* is, const MovieFrame* vp, const MovieFrame* nextvp);
void toggle_movie_pause(MovieState* is);
// Starts the output thread once per movie while the audio stream is open (main thread).
void start_movie_audio_output(MovieState* is);
// Ends the output thread for good (the audio stream closes).
void stop_movie_audio_output(MovieState* is);

// Event loop and display (main thread).
bool event_loop(MovieState* is);
// The event loop of a stepped movie: every call presents exactly the picture due at the movie's
// time, which moves on by the frame clock's step from call to call, waiting for the decoders as
// long as they need; the movie ends in the first call past the end of its pictures and sound.
bool stepped_event_loop(MovieState* is);
void refresh_movie_video(MovieState* is, double* remainingTime);
void display_movie_frame(MovieState* is);
void draw_movie_subtitle(const AVSubtitleRect* rect);
// The text of ASS dialogue lines, or an empty result with ok false when there is none.
bool extract_subtitle_text(const char* ass, std::string& out);
// Where a subtitle is drawn for the settings' position and the render size.
void movie_subtitle_position(int settingX, int settingY, int renderWidth, int renderHeight, int& x, int& y);
void forget_movie_video_texture();
