/*
 * Decodes one in-memory sound file and feeds it to an OpenAL source through two alternating
 * buffers. The constructor picks a decoder from the first bytes: opusfile for Ogg Opus, vorbisfile
 * for other Ogg data, and FFmpeg's libraries for anything else. The Vorbis and FFmpeg readers pull
 * bytes through MemoryRead and MemorySeek over m_data. Play fills and queues both buffers and
 * starts the source. Update refills each buffer OpenAL reports as processed. stream() rewinds at
 * the end of the data when looping, and sets m_ended otherwise. FFmpeg output becomes 16-bit mono
 * or stereo at kTargetRate, while Opus and Vorbis keep their own rate and channel count.
 */
#include "mmedialib/SoundStream.h"

#include <AL/al.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "mmedialib/AudioDevice.h"

namespace soundengine {
namespace {

// The rate of all FFmpeg output; Opus and Vorbis are not resampled.
constexpr int kTargetRate = 22050;
// The size of the AVIOContext's read buffer.
constexpr int kIoBufferSize = 4096;

// The Vorbis reader's memory source.
size_t MemoryStreamRead(void* destination, size_t elementSize, size_t count, void* source) {
  return static_cast<Stream*>(source)->MemoryRead(destination, elementSize, count);
}
int MemoryStreamSeek(void* source, ogg_int64_t offset, int whence) {
  if (!source) return -1;
  return static_cast<Stream*>(source)->MemorySeek(offset, whence);
}
// The data belongs to the caller, so closing frees nothing.
int MemoryStreamClose(void*) { return 1; }
long MemoryStreamTell(void* source) { return static_cast<long>(static_cast<Stream*>(source)->MemoryTell()); }

// FFmpeg's I/O over the same memory source.
int IoRead(void* opaque, uint8_t* buffer, int size) {
  const size_t n = static_cast<Stream*>(opaque)->MemoryRead(buffer, 1, static_cast<size_t>(std::max(size, 0)));
  // FFmpeg expects AVERROR_EOF rather than 0 at the end of the data.
  return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}
int64_t IoSeek(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<Stream*>(opaque);
  // AVSEEK_SIZE asks for the total size without moving. The AVSEEK_FORCE bit is removed because
  // MemorySeek accepts only SEEK_SET, SEEK_CUR and SEEK_END.
  if (whence & AVSEEK_SIZE) return stream->MemorySize();
  if (stream->MemorySeek(offset, whence & ~AVSEEK_FORCE) != 0) return -1;
  return stream->MemoryTell();
}

bool IsOpus(const uint8_t* data, int size) {
  // Checked before IsOgg, because Opus data also starts with "OggS".
  return size >= 29 && std::memcmp(data, "OggS", 4) == 0 && data[28] == 'O';
}
bool IsOgg(const uint8_t* data, int size) { return size >= 4 && std::memcmp(data, "OggS", 4) == 0; }

}  // namespace

// Returns whole elements, never bytes. For example, with 10 bytes left, elementSize 4 and count 5,
// count becomes 2 and 8 bytes are copied.
size_t Stream::MemoryRead(void* destination, size_t elementSize, size_t count) {
  if (elementSize == 0) return 0;
  const int64_t left = static_cast<int64_t>(m_dataSize) - m_position;
  if (static_cast<int64_t>(elementSize * count) > left) count = left > 0 ? static_cast<size_t>(left) / elementSize : 0;
  if (count == 0) return 0;
  std::memcpy(destination, m_data + m_position, elementSize * count);
  m_position += static_cast<int>(elementSize * count);
  return count;
}

// An out-of-range target is clamped rather than refused: seeking past the end lands at the end and
// still returns 0.
int Stream::MemorySeek(int64_t offset, int whence) {
  int64_t position;
  switch (whence) {
    case SEEK_SET:
      position = offset;
      break;
    case SEEK_CUR:
      position = m_position + offset;
      break;
    case SEEK_END:
      position = m_dataSize + offset;
      break;
    default:
      return -1;
  }
  m_position = static_cast<int>(std::clamp<int64_t>(position, 0, m_dataSize));
  return 0;
}

// Channel counts with no case, such as 3 or 5, give -1, which makes OpenOpus and OpenVorbis fail.
int Stream::GetFormat(int channels) {
  switch (channels) {
    case 1:
      return AL_FORMAT_MONO16;
    case 2:
      return AL_FORMAT_STEREO16;
    case 4:
      return alGetEnumValue("AL_FORMAT_QUAD16");
    case 6:
      return alGetEnumValue("AL_FORMAT_51CHN16");
    case 7:
      return alGetEnumValue("AL_FORMAT_61CHN16");
    case 8:
      return alGetEnumValue("AL_FORMAT_71CHN16");
    default:
      return -1;
  }
}

// A negative size is stored as 0, and null or empty data leaves the stream without a decoder or
// source.
Stream::Stream(const uint8_t* data, int size, bool loop, const std::wstring& name)
    : m_dataSize(size > 0 ? size : 0), m_loop(loop), m_data(data), m_name(name) {
  GetAudioDevice();
  if (!data || size <= 0) return;
  bool opened;
  if (IsOpus(data, size))
    opened = OpenOpus();
  else if (IsOgg(data, size))
    opened = OpenVorbis();
  else
    opened = OpenFFmpeg();
  if (!opened) return;

  // The state is kPlaying before the buffers exist, so the Play call at the end fills and starts
  // them.
  m_decodedBytes = m_deliveredBytes = 0;
  m_state = kPlaying;
  m_ended = false;
  alGetError();
  alGenBuffers(2, m_buffers);
  alGenSources(1, &m_source);
  // With m_source 0, every later OpenAL call is skipped and stream() fills nothing, so the sound
  // ends at once.
  if (alGetError() != AL_NO_ERROR) {
    // No context: the sound stays silent.
    m_source = 0;
    m_buffers[0] = m_buffers[1] = 0;
  }
  if (m_source) {
    alSourcef(m_source, AL_PITCH, 1.0f);
    alSourcef(m_source, AL_GAIN, 1.0f);
    alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, -0.1f);
    alSourcei(m_source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSourcef(m_source, AL_REFERENCE_DISTANCE, 1.0f);
    alSourcef(m_source, AL_ROLLOFF_FACTOR, 1.0f);
    alSourcei(m_source, AL_LOOPING, AL_FALSE);  // the stream loops, not OpenAL
  }
  Play();
}

bool Stream::OpenOpus() {
  int error = 0;
  m_opus = op_open_memory(m_data, static_cast<size_t>(m_dataSize), &error);
  if (!m_opus || error != 0) {
    KES_LOG_ERROR("Ogg/Opus failed");
    if (m_opus) op_free(m_opus);
    m_opus = nullptr;
    return false;
  }
  // Link -1 means the current link of the stream.
  m_channels = op_channel_count(m_opus, -1);
  m_alFormat = GetFormat(m_channels);
  if (m_alFormat == -1) {
    KES_LOG_ERROR("File contained more channels than we support (%d).\n", m_channels);
    return false;
  }
  // opusfile applies the pre-skip itself: nothing more is thrown away at the start.
  m_sampleRate = 48000;
  // Straight rounding to 16 bits: the noise-shaped dither costs a third of the decoding time.
  op_set_dither_enabled(m_opus, 0);
  m_decoder = kOpus;
  return true;
}

bool Stream::OpenVorbis() {
  // vorbisfile reads from the start through the callbacks, so the shared read position is reset
  // first.
  m_position = 0;
  m_vorbis = new OggVorbis_File();
  const ov_callbacks callbacks{MemoryStreamRead, MemoryStreamSeek, MemoryStreamClose, MemoryStreamTell};
  if (ov_open_callbacks(this, m_vorbis, nullptr, 0, callbacks) < 0) {
    KES_LOG_ERROR("Ogg/Vorbis failed");
    delete m_vorbis;  // a failed open has already cleared it
    m_vorbis = nullptr;
    return false;
  }
  const vorbis_info* info = ov_info(m_vorbis, -1);
  m_channels = info ? info->channels : 0;
  m_sampleRate = info ? static_cast<int>(info->rate) : 0;
  m_alFormat = GetFormat(m_channels);
  if (m_alFormat == -1) {
    KES_LOG_ERROR("File contained more channels than we support (%d).\n", m_channels);
    return false;
  }
  m_decoder = kVorbis;
  return true;
}

bool Stream::OpenFFmpeg() {
  m_position = 0;
  // FFmpeg's libraries open with the first sound they decode (a failure is logged there).
  if (!FfmpegLoadLibraries(TFfmpegUse::Everything)) {
    KES_LOG_ERROR("FFmpeg is not available to decode the sound. File: %s", m_name);
    return false;
  }
  // The AVIOContext may replace this buffer with its own, which is why the destructor frees
  // m_ioContext->buffer instead.
  auto* ioBuffer = static_cast<uint8_t*>(Ff().av_malloc(kIoBufferSize));
  m_ioContext = ioBuffer ? Ff().avio_alloc_context(ioBuffer, kIoBufferSize, 0, this, IoRead, nullptr, IoSeek) : nullptr;
  if (!m_ioContext) {
    Ff().av_free(ioBuffer);
    KES_LOG_ERROR("couldn't alloc avioContext. File: %s", m_name);
    return false;
  }
  m_formatContext = Ff().avformat_alloc_context();
  if (m_formatContext) {
    m_formatContext->pb = m_ioContext;
    // AVFMT_FLAG_CUSTOM_IO makes avformat_close_input leave pb alone, so m_ioContext is freed by
    // the destructor.
    m_formatContext->flags |= AVFMT_FLAG_NOBUFFER | AVFMT_FLAG_CUSTOM_IO;
  }
  if (!m_formatContext || Ff().avformat_open_input(&m_formatContext, "", nullptr, nullptr) < 0) {
    // A failed open frees the format context (not our I/O context).
    KES_LOG_ERROR("avformat_open_input failed. File: %s", m_name);
    return false;
  }
  // Only stream 0 is decoded. If it is not audio, no codec is found and the open fails.
  const AVStream* stream0 = m_formatContext->nb_streams > 0 ? m_formatContext->streams[0] : nullptr;
  if (stream0 && stream0->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
    m_codec = Ff().avcodec_find_decoder(stream0->codecpar->codec_id);
  if (!m_codec) {
    KES_LOG_ERROR("Codec not found. File: %s", m_name);
    return false;
  }
  m_codecContext = Ff().avcodec_alloc_context3(m_codec);
  if (!m_codecContext || Ff().avcodec_parameters_to_context(m_codecContext, stream0->codecpar) < 0 ||
      Ff().avcodec_open2(m_codecContext, m_codec, nullptr) < 0) {
    KES_LOG_ERROR("Could not open codec . File: %s", m_name);
    return false;
  }
  m_packet = Ff().av_packet_alloc();
  // The channel count and format are fixed by the first decoded frame in ConvertFrame; the rate is
  // always kTargetRate, because all output is converted to it.
  m_alFormat = -1;  // chosen by the first decoded frame
  m_channels = 2;
  m_targetChannels = 2;
  m_sampleRate = kTargetRate;
  m_decoder = kFFmpeg;
  return true;
}

Stream::~Stream() {
  if (m_opus) op_free(m_opus);
  if (m_vorbis) {
    ov_clear(m_vorbis);
    delete m_vorbis;
  }
  // Only a sound that FFmpeg's libraries opened holds anything of theirs.
  if (m_frame || m_packet || m_codecContext || m_formatContext || m_ioContext || m_resampler) {
    Ff().av_frame_free(&m_frame);
    Ff().av_packet_free(&m_packet);
    Ff().avcodec_free_context(&m_codecContext);
    Ff().avformat_close_input(&m_formatContext);
    if (m_ioContext) {
      // The I/O buffer is FFmpeg's own (it may have replaced ours); the sound data is never its.
      Ff().av_freep(&m_ioContext->buffer);
      Ff().avio_context_free(&m_ioContext);
    }
    Ff().swr_free(&m_resampler);
  }
  if (m_source) {
    alSourceStop(m_source);
    // Buffers still queued on a source cannot be deleted in OpenAL, so they are unqueued before
    // deletion.
    UnqueueAll();
    alDeleteSources(1, &m_source);
    alDeleteBuffers(2, m_buffers);
  }
}

// The resampler is freed so the next frame builds a fresh one. Zeroing the counts drops converted
// bytes left from before the jump.
void Stream::ResetFFmpegDecoding() {
  if (m_codecContext) Ff().avcodec_flush_buffers(m_codecContext);
  Ff().swr_free(&m_resampler);
  m_inputEnded = false;
  m_resamplerDrained = false;
  m_decodedBytes = m_deliveredBytes = 0;
  m_lastDts = 0;
}

void Stream::Rewind() {
  switch (m_decoder) {
    case kVorbis:
      ov_pcm_seek(m_vorbis, 0);
      break;
    case kOpus:
      op_pcm_seek(m_opus, 0);
      break;
    case kFFmpeg:
      Ff().av_seek_frame(m_formatContext, 0, 0, AVSEEK_FLAG_BACKWARD);
      ResetFFmpegDecoding();
      break;
    default:
      break;
  }
}

// Returns bytes written, 0 at the end of the data and -1 on a decode error. For 6 channels
// (12-byte frames), room 16384 becomes 16380.
int Stream::ReadPcm(uint8_t* chunk, int room) {
  if (m_decoder == kFFmpeg) return ReadFFmpeg(chunk, room);
  // Whole sample frames only: a chunk of 16,384 bytes holds no whole number of 6- or 7-channel
  // frames, and vorbisfile refuses room for less than one frame with an error.
  if (m_channels > 0) room -= room % (m_channels * 2);
  int filled = 0;
  while (filled < room) {
    if (m_decoder == kVorbis) {
      int bitstream = 0;
      // The arguments ask for little-endian, 2-byte, signed samples.
      const long n = ov_read(m_vorbis, reinterpret_cast<char*>(chunk + filled), room - filled, 0, 2, 1, &bitstream);
      if (n < 0) {
        KES_LOG_ERROR("Ogg/Vorbis decode error: Error %d ()\n", static_cast<int>(n));
        return -1;
      }
      if (n == 0) break;
      filled += static_cast<int>(n);
    } else if (m_decoder == kOpus) {
      // op_read counts space in 16-bit values and returns samples per channel. For example, 960
      // stereo samples are 3840 bytes.
      const int n = op_read(m_opus, reinterpret_cast<opus_int16*>(chunk + filled), (room - filled) / 2, nullptr);
      if (n < 0) {
        KES_LOG_ERROR("Ogg/Opus decode error: Error %d ()\n", n);
        return -1;
      }
      if (n == 0) break;
      filled += n * m_channels * 2;
    } else {
      break;
    }
  }
  return filled;
}

// With drain false, converts m_frame; with drain true, flushes what the resampler still holds.
// Either way the result goes to m_converted, with m_decodedBytes set and m_deliveredBytes reset.
bool Stream::ConvertFrame(bool drain) {
  if (!drain) {
    if (!m_targetChosen) {
      m_targetChosen = true;
      // The first frame fixes the target for the whole stream: mono stays mono, and anything else
      // becomes stereo.
      m_targetChannels = m_frame->ch_layout.nb_channels == 1 ? 1 : 2;
      m_alFormat = m_targetChannels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
      m_channels = m_targetChannels;
    }
    AVChannelLayout targetLayout;
    if (m_targetChannels == 1)
      targetLayout = AV_CHANNEL_LAYOUT_MONO;
    else if (m_frame->ch_layout.nb_channels == 2)
      targetLayout = AV_CHANNEL_LAYOUT_STEREO;
    else
      targetLayout = AV_CHANNEL_LAYOUT_STEREO_DOWNMIX;
    AVChannelLayout frameLayout{};
    // A frame with an unspecified channel order gets the default layout for its count (at least
    // 1).
    if (m_frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && m_frame->ch_layout.nb_channels > 0)
      Ff().av_channel_layout_copy(&frameLayout, &m_frame->ch_layout);
    else
      Ff().av_channel_layout_default(&frameLayout, std::max(m_frame->ch_layout.nb_channels, 1));
    const auto format = static_cast<AVSampleFormat>(m_frame->format);
    // A resampler is built only when the format, rate or layout differ from the target. Once
    // built, it is kept for all later frames.
    if (!m_resampler && (format != AV_SAMPLE_FMT_S16 || m_frame->sample_rate != kTargetRate ||
                         Ff().av_channel_layout_compare(&frameLayout, &targetLayout) != 0)) {
      if (Ff().swr_alloc_set_opts2(&m_resampler, &targetLayout, AV_SAMPLE_FMT_S16, kTargetRate, &frameLayout, format,
                                   m_frame->sample_rate, 0, nullptr) < 0 ||
          Ff().swr_init(m_resampler) < 0) {
        const char* name = Ff().av_get_sample_fmt_name(format);
        KES_LOG_ERROR(
            "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
            "channels!",
            m_frame->sample_rate, name ? name : "none", frameLayout.nb_channels, kTargetRate,
            Ff().av_get_sample_fmt_name(AV_SAMPLE_FMT_S16), m_targetChannels);
        Ff().swr_free(&m_resampler);
        Ff().av_channel_layout_uninit(&frameLayout);
        return false;
      }
    }
    Ff().av_channel_layout_uninit(&frameLayout);
    if (!m_resampler) {
      // Without a resampler, the frame's packed 16-bit data is copied as it is; for example, 1024
      // stereo samples are 4096 bytes.
      const int bytes =
          Ff().av_samples_get_buffer_size(nullptr, m_targetChannels, m_frame->nb_samples, AV_SAMPLE_FMT_S16, 1);
      if (bytes < 0) return false;
      m_converted.assign(m_frame->data[0], m_frame->data[0] + bytes);
      m_decodedBytes = bytes;
      m_deliveredBytes = 0;
      return true;
    }
  }
  // Draining with no resampler yields nothing.
  if (!m_resampler) {
    m_decodedBytes = m_deliveredBytes = 0;
    return true;
  }
  // Room for everything the converter can give now, so that nothing it buffers is lost.
  const int outSamples = Ff().swr_get_out_samples(m_resampler, drain ? 0 : m_frame->nb_samples);
  if (outSamples < 0) return false;
  m_converted.resize(static_cast<size_t>(outSamples) * m_targetChannels * 2 + 16);
  uint8_t* out = m_converted.data();
  const int n = drain ? Ff().swr_convert(m_resampler, &out, outSamples, nullptr, 0)
                      : Ff().swr_convert(m_resampler, &out, outSamples,
                                         const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
  if (n < 0) {
    KES_LOG_ERROR("swr_convert() failed");
    std::fputs("swr_convert() failed\n", stderr);
    return false;
  }
  // For example, 512 stereo samples are 2048 bytes.
  m_decodedBytes = n * m_targetChannels * 2;
  m_deliveredBytes = 0;
  return true;
}

// Alternates between handing out converted bytes left from earlier, receiving and converting
// frames, and reading packets when the decoder needs input. It ends when the chunk is full, at the
// end of the data, or on an error.
int Stream::ReadFFmpeg(uint8_t* chunk, int room) {
  if (!m_frame) {
    m_frame = Ff().av_frame_alloc();
    if (!m_frame) {
      KES_LOG_ERROR("Could not allocate audio frame\n");
      return -1;
    }
  }
  int filled = 0;
  while (true) {
    if (m_deliveredBytes < m_decodedBytes) {
      int n = std::min(m_decodedBytes - m_deliveredBytes, room - filled);
      // A partial copy is cut to an even length so no 16-bit sample is split; for example, 7 bytes
      // of room take 6.
      if (n < m_decodedBytes - m_deliveredBytes) n &= ~1;
      std::memcpy(chunk + filled, m_converted.data() + m_deliveredBytes, static_cast<size_t>(n));
      m_deliveredBytes += n;
      filled += n;
    }
    // One spare byte cannot take a 16-bit sample, so the chunk counts as full.
    if (filled >= room - 1) break;

    const int received = Ff().avcodec_receive_frame(m_codecContext, m_frame);
    if (received == 0) {
      const bool converted = ConvertFrame(false);
      Ff().av_frame_unref(m_frame);
      if (!converted) {
        m_decodedBytes = m_deliveredBytes = 0;
        break;  // taken as the end of the data
      }
      continue;
    }
    if (received == AVERROR_EOF) {
      // After the decoder's end, the resampler is drained once for its buffered samples.
      if (m_resampler && !m_resamplerDrained) {
        m_resamplerDrained = true;
        if (ConvertFrame(true) && m_decodedBytes > 0) continue;
      }
      break;
    }
    if (received != AVERROR(EAGAIN)) {
      KES_LOG_ERROR("Error while decoding. File: %s", m_name);
      return -1;
    }
    // The decoder wants input, but the end was already reached and the drain packet sent, so
    // nothing more will come.
    if (m_inputEnded) break;
    if (Ff().av_read_frame(m_formatContext, m_packet) < 0) {
      m_inputEnded = true;
      Ff().avcodec_send_packet(m_codecContext, nullptr);  // drain the decoder
      continue;
    }
    if (m_packet->stream_index != 0) {
      Ff().av_packet_unref(m_packet);
      continue;
    }
    // GetOffset converts m_lastDts, so it follows decoding rather than playback.
    if (m_packet->dts != AV_NOPTS_VALUE) m_lastDts = m_packet->dts;
    const int sent = Ff().avcodec_send_packet(m_codecContext, m_packet);
    Ff().av_packet_unref(m_packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      KES_LOG_ERROR("Error while decoding. File: %s", m_name);
      return -1;
    }
  }
  return filled;
}

// Fills one OpenAL buffer from the decoder. Returns false when nothing was put in it.
bool Stream::stream(unsigned int buffer) {
  if (!m_source || m_ended) return false;
  const int n = ReadPcm(m_chunk.data(), kChunkSize);
  if (n < 0) return false;
  if (n > 0) {
    alBufferData(buffer, m_alFormat, m_chunk.data(), n, m_sampleRate);
    // m_bufferSamples records samples per channel for each of the two buffers, for
    // SecondsUntilBufferPlayed. For example, 8192 bytes of stereo are 2048 samples.
    m_bufferSamples[buffer == m_buffers[1] ? 1 : 0] = m_channels > 0 ? n / (m_channels * 2) : 0;
    return true;
  }
  // Looping rewinds and tries once more with m_loop off, so data that decodes to nothing cannot
  // recurse without end. m_loop is restored afterwards.
  if (m_loop) {
    Rewind();
    m_loop = false;
    const bool result = stream(buffer);
    m_loop = true;
    return result;
  }
  m_ended = true;
  return false;
}

// Only a kPlaying stream starts. A source still in AL_INITIAL gets both buffers filled, or just
// one if the sound ended within the first. A source in any other state is restarted with the
// buffers it has.
bool Stream::Play() {
  if (m_state != kPlaying) return true;
  if (!m_source) return false;
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) return true;
  if (state == AL_INITIAL) {
    if (!stream(m_buffers[0])) return false;
    if (stream(m_buffers[1])) {
      alSourceQueueBuffers(m_source, 2, m_buffers);
      m_queue[0] = m_buffers[0];
      m_queue[1] = m_buffers[1];
      m_queued = 2;
    } else if (m_ended) {
      alSourceQueueBuffers(m_source, 1, m_buffers);
      m_queue[0] = m_buffers[0];
      m_queued = 1;
    } else {
      // The second buffer failed without the end being reached, which means a decode error, so the
      // source is not started.
      return false;
    }
  }
  alSourcePlay(m_source);
  return true;
}

// Returns false when an ended stream's source has gone silent (the state becomes kStopped) or when
// the processed count is implausible; otherwise true.
bool Stream::Update() {
  if (m_state != kPlaying) return true;
  if (m_ended) {
    if (m_source && IsSourcePlaying()) return true;
    m_state = kStopped;
    return false;
  }
  if (!m_source) return true;
  ALint processed = 0;
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
  // Only two buffers exist, so more than 100 processed is taken as a bad reading, and nothing is
  // unqueued.
  if (processed > 100) return false;
  while (processed-- > 0) {
    ALuint buffer = Unqueue();
    // A buffer that cannot be refilled stays unqueued, so at the end the queue shrinks until the
    // source stops.
    if (stream(buffer)) Queue(buffer);
  }
  return true;
}

void Stream::Queue(unsigned int buffer) {
  alSourceQueueBuffers(m_source, 1, &buffer);
  // m_queue mirrors OpenAL's queue order for up to two buffers; m_queue[0] is the one at the
  // front.
  if (m_queued < 2) m_queue[m_queued++] = buffer;
}

unsigned int Stream::Unqueue() {
  ALuint buffer = 0;
  alSourceUnqueueBuffers(m_source, 1, &buffer);
  if (m_queued > 0) {
    m_queue[0] = m_queue[1];
    --m_queued;
  }
  return buffer;
}

// Seconds until the front buffer has played, or -1 when nothing is queued or playing. For example,
// a 4410-sample buffer at offset 2205 and 22050 Hz leaves 0.1 s.
double Stream::SecondsUntilBufferPlayed() {
  if (m_state != kPlaying || !m_source || m_queued == 0 || m_sampleRate <= 0) return -1.0;
  ALint offset = 0;
  alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
  const int left = m_bufferSamples[m_queue[0] == m_buffers[1] ? 1 : 0] - offset;
  return left > 0 ? static_cast<double>(left) / m_sampleRate : 0.0;
}

// An ended stream is rewound to the start and refilled, so resuming a finished sound plays it
// again.
void Stream::Resume() {
  m_state = kPlaying;
  if (m_source) alSourcePlay(m_source);
  Play();
  if (m_source) alSourcePlay(m_source);
  if (m_ended && m_source) {
    Seek(0);
    m_ended = false;
    Play();
    Update();
  }
}

void Stream::Pause() {
  if (m_source) alSourcePause(m_source);
  m_state = kPaused;
}

void Stream::Stop() {
  if (m_source) alSourceStop(m_source);
  m_state = kStopped;
}

// FFmpeg reads from the start and drops packets whose time in ms is at or before ms, then sends
// the first later one. At a time base of 1/44100, ms 1000 drops packets up to dts 44100. Opus and
// Vorbis seek in whole seconds: 2500 ms goes to 96000 samples at 48000 Hz.
void Stream::Seek(int ms) {
  if (m_decoder == kNoDecoder) return;
  // The queued audio is dropped: the source goes back to its initial state and is refilled.
  if (m_source) alSourceStop(m_source);
  switch (m_decoder) {
    case kFFmpeg: {
      Ff().av_seek_frame(m_formatContext, 0, 0, AVSEEK_FLAG_BACKWARD);
      ResetFFmpegDecoding();
      if (ms <= 0) break;  // from the very start: no packet is passed over
      const AVRational timeBase = m_formatContext->streams[0]->time_base;
      while (Ff().av_read_frame(m_formatContext, m_packet) >= 0) {
        if (m_packet->stream_index != 0) {
          Ff().av_packet_unref(m_packet);
          continue;
        }
        const double at = static_cast<double>(m_packet->dts) * av_q2d(timeBase) * 1000.0;
        if (m_packet->dts != AV_NOPTS_VALUE && ms >= at) {
          Ff().av_packet_unref(m_packet);
          continue;
        }
        if (m_packet->dts != AV_NOPTS_VALUE) m_lastDts = m_packet->dts;
        Ff().avcodec_send_packet(m_codecContext, m_packet);
        Ff().av_packet_unref(m_packet);
        break;
      }
      break;
    }
    case kOpus:
      op_pcm_seek(m_opus, static_cast<ogg_int64_t>(ms / 1000) * 48000);
      break;
    case kVorbis:
      ov_pcm_seek(m_vorbis, static_cast<ogg_int64_t>(ms / 1000) * m_sampleRate);
      break;
    default:
      break;
  }
  m_ended = false;
  UnqueueAll();
  if (m_source) alSourceRewind(m_source);
  // A paused or stopped stream keeps its empty, rewound source until Resume refills it.
  if (m_state == kPlaying) Play();
}

void Stream::UnqueueAll() {
  if (!m_source) return;
  ALint queued = 0;
  alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
  // A count outside 1..100 is treated as nothing to unqueue, and m_queued is left as it is.
  if (queued < 1 || queued > 100) return;
  for (ALint i = 0; i < queued; ++i) Unqueue();
  m_queued = 0;
}

int Stream::GetOffset() {
  switch (m_decoder) {
    case kOpus:
      // Opus positions are at 48000 Hz, so dividing by 48 gives ms: 96000 becomes 2000. Like the
      // other cases, this is the decoder's position, which is ahead of what is heard.
      return static_cast<int>(op_pcm_tell(m_opus) / 48);
    case kVorbis:
      return m_sampleRate > 0 ? static_cast<int>(ov_pcm_tell(m_vorbis) * 1000 / m_sampleRate) : 0;
    case kFFmpeg:
      return static_cast<int>(static_cast<double>(m_lastDts) * av_q2d(m_formatContext->streams[0]->time_base) * 1000.0);
    default:
      return 0;
  }
}

int Stream::GetDuration() {
  switch (m_decoder) {
    case kOpus:
      return static_cast<int>(op_pcm_total(m_opus, 0) / 48);
    case kVorbis:
      return m_sampleRate > 0 ? static_cast<int>(ov_pcm_total(m_vorbis, 0) * 1000 / m_sampleRate) : 0;
    case kFFmpeg: {
      const AVStream* s = m_formatContext->streams[0];
      if (s->duration != AV_NOPTS_VALUE)
        return static_cast<int>(static_cast<double>(s->duration) * av_q2d(s->time_base) * 1000.0);
      if (m_formatContext->duration != AV_NOPTS_VALUE)
        return static_cast<int>(m_formatContext->duration / (AV_TIME_BASE / 1000));
      return 0;
    }
    default:
      return 0;
  }
}

void Stream::SetVolume(float value) {
  // The 0..100 volume becomes a 0..1 gain.
  if (m_source) alSourcef(m_source, AL_GAIN, value / 100.0f);
}
void Stream::SetPosition(float x, float y, float z) {
  if (m_source) alSource3f(m_source, AL_POSITION, x, y, z);
}
void Stream::SetReferenceDistance(float distance) {
  if (m_source) alSourcef(m_source, AL_REFERENCE_DISTANCE, distance);
}
void Stream::SetRolloffFactor(float factor) {
  if (m_source) alSourcef(m_source, AL_ROLLOFF_FACTOR, factor);
}

bool Stream::IsSourcePlaying() {
  // A paused stream counts as not playing, whatever its source reports.
  if (m_state == kPaused || !m_source) return false;
  ALint state = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool Stream::IsFinished() { return m_ended && !IsSourcePlaying(); }

}  // namespace soundengine
