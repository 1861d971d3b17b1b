// soundengine::Stream: one sound file, held whole in memory, decoded in chunks of 16,384 bytes of
// 16-bit PCM into two OpenAL buffers queued in turn on its own source. Ogg Opus goes through
// opusfile, other Ogg through vorbisfile, everything else through FFmpeg (resampled to 22,050 Hz).
// Not thread-safe by itself: after construction it is used under the sound system's lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct OggVorbis_File;
struct OggOpusFile;
struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct AVFormatContext;
struct AVIOContext;
struct SwrContext;

namespace soundengine {

class Stream {
 public:
  enum State : int { kStopped = 0, kPaused = 1, kPlaying = 2 };
  enum Decoder : int { kNoDecoder = 0, kVorbis = 1, kOpus = 2, kFFmpeg = 3 };
  static constexpr int kChunkSize = 16384;

  // The data belongs to the caller and must outlive the stream. Opens the decoder and the source
  // and starts playing; a stream that fails to open has no source and is ended and stopped.
  Stream(const uint8_t* data, int size, bool loop, const std::wstring& name);
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Decodes the next chunk into the OpenAL buffer; false when nothing was filled.
  bool stream(unsigned int buffer);
  bool Play();
  bool Update();
  void Resume();
  void Pause();
  void Stop();
  void Seek(int ms);
  void UnqueueAll();
  int GetOffset();
  int GetDuration();
  // The OpenAL format of 16-bit PCM with that many channels; -1 for counts we do not play.
  static int GetFormat(int channels);

  void SetVolume(float value);  // source gain = value / 100
  void SetPosition(float x, float y, float z);
  void SetReferenceDistance(float distance);
  void SetRolloffFactor(float factor);
  bool GetLoop() const { return m_loop; }
  void SetLoop(bool loop) { m_loop = loop; }
  bool IsFinished();       // the source no longer plays and the data has ended
  bool IsSourcePlaying();  // not paused and the source reports AL_PLAYING
  bool IsEnded() const { return m_ended; }
  int GetState() const { return m_state; }
  void SetState(int state) { m_state = state; }
  unsigned int GetSource() const { return m_source; }
  int GetChannels() const { return m_channels; }
  int GetSampleRate() const { return m_sampleRate; }
  int GetALFormat() const { return m_alFormat; }
  Decoder GetDecoder() const { return m_decoder; }

  // Seconds of audio left in the buffer the source plays now: when it will have a processed buffer
  // to refill. Negative when nothing is queued or the stream is not playing.
  double SecondsUntilBufferPlayed();
  // Seconds of audio in one full buffer.
  double BufferSeconds() const {
    return m_channels > 0 && m_sampleRate > 0 ? static_cast<double>(kChunkSize) / (m_channels * 2) / m_sampleRate : 0.0;
  }

  // Decodes up to `room` bytes of PCM (after what is left of the last frame) into `chunk`: the
  // byte count, 0 at the end of the data, -1 after a decoding error (logged).
  int ReadPcm(uint8_t* chunk, int room);
  // Moves the decoder back to the start of the data (used for looping).
  void Rewind();

  // The memory source of the decoders' I/O callbacks.
  size_t MemoryRead(void* destination, size_t elementSize, size_t count);
  int MemorySeek(int64_t offset, int whence);
  int64_t MemoryTell() const { return m_position; }
  int64_t MemorySize() const { return m_dataSize; }

 private:
  bool OpenVorbis();
  bool OpenOpus();
  bool OpenFFmpeg();
  int ReadFFmpeg(uint8_t* chunk, int room);
  // Converts the decoded frame (or, with none, drains the resampler) into m_converted.
  bool ConvertFrame(bool drain);
  void ResetFFmpegDecoding();
  void Queue(unsigned int buffer);
  unsigned int Unqueue();

  int m_dataSize = 0;
  int m_position = 0;
  int m_channels = 0;
  int m_sampleRate = 0;
  bool m_loop = false;
  bool m_ended = true;
  unsigned int m_buffers[2] = {0, 0};
  int m_bufferSamples[2] = {0, 0};   // sample frames last put into each buffer
  unsigned int m_queue[2] = {0, 0};  // the buffers queued on the source, first played first
  int m_queued = 0;
  unsigned int m_source = 0;
  int m_alFormat = -1;
  OggVorbis_File* m_vorbis = nullptr;
  OggOpusFile* m_opus = nullptr;
  const uint8_t* m_data = nullptr;
  std::wstring m_name;
  Decoder m_decoder = kNoDecoder;

  const AVCodec* m_codec = nullptr;
  AVCodecContext* m_codecContext = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  AVFormatContext* m_formatContext = nullptr;
  AVIOContext* m_ioContext = nullptr;
  SwrContext* m_resampler = nullptr;
  bool m_inputEnded = false;      // the demuxer has no more packets; the decoder is being drained
  bool m_resamplerDrained = false;
  int64_t m_lastDts = 0;          // decoding time stamp of the last packet of stream 0
  std::vector<uint8_t> m_converted;  // the last converted frame
  int m_decodedBytes = 0;
  int m_deliveredBytes = 0;
  int m_targetChannels = 2;
  bool m_targetChosen = false;

  std::array<uint8_t, kChunkSize> m_chunk{};
  int m_state = kStopped;
};

}  // namespace soundengine
