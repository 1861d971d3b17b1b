// Decoding of sound files held in memory: the decoder chosen by content, channel layouts and
// rates, seeks and positions, whole Opus and FLAC data, the memory source and broken input; when
// the playing buffer is due, and OpenAL's reports of played buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "baselib/FfmpegLibraries.h"
#include "baselib/Log.h"
#include "tests/mmedialib/SoundTestSupport.h"

using namespace soundtest;
using soundengine::Stream;

namespace {

class SoundStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { UseLoopbackAudio(); }
};

// Six channels are mixed down to two, and the stream reports the result rather than the file's own
// layout: stereo at 22,050 Hz with a stereo 16-bit OpenAL format.
TEST_F(SoundStreamTest, SixChannelWavPlaysAsStereoAt22050) {
  TDecodedFile file(TSoundFiles::Get().SixChannelWav());
  EXPECT_EQ(file.stream->GetDecoder(), Stream::kFFmpeg);
  EXPECT_NE(file.stream->GetSource(), 0u);
  EXPECT_EQ(file.stream->GetChannels(), 2);
  EXPECT_EQ(file.stream->GetSampleRate(), 22050);
  EXPECT_EQ(file.stream->GetALFormat(), AL_FORMAT_STEREO16);
  EXPECT_EQ(file.stream->GetDuration(), 1000);
  const auto pcm = file.DecodeAll();
  // A stereo 16-bit frame is 2 channels × 2 bytes = 4 bytes, so one second at 22,050 Hz should
  // give about 22,050 frames; the tolerance is 100 frames.
  EXPECT_NEAR(static_cast<double>(pcm.size()) / 4.0, 22050.0, 100.0) << "one second of stereo frames";
  EXPECT_GT(Rms16(pcm), 300.0) << "the downmix is heard";
}

TEST_F(SoundStreamTest, MonoThroughFFmpegStaysMono) {
  TDecodedFile file(TSoundFiles::Get().Flac());
  // The channel count and format are read after decoding has run to the end, so they describe the
  // data as actually delivered.
  file.DecodeAll();
  EXPECT_EQ(file.stream->GetChannels(), 1);
  EXPECT_EQ(file.stream->GetALFormat(), AL_FORMAT_MONO16);
}

TEST_F(SoundStreamTest, FlacWithLargeBlocksDecodesWithoutGaps) {
  TDecodedFile file(TSoundFiles::Get().Flac());
  const auto pcm = file.DecodeAll();
  // The byte buffer is copied into 16-bit samples (two bytes each) with memcpy rather than read
  // through a cast pointer.
  std::vector<int16_t> s(pcm.size() / 2);
  std::memcpy(s.data(), pcm.data(), s.size() * 2);
  // Two seconds at 22,050 Hz: nothing the resampler held back is lost.
  EXPECT_NEAR(static_cast<double>(s.size()), 44100.0, 60.0);
  // A 440 Hz sine of amplitude 1/8 moves at most ~0.13 x its amplitude per sample at 22,050 Hz.
  int worstJump = 0;
  size_t at = 0;
  // The first and last 200 samples are left out of the scan, so only jumps inside the tone are
  // measured.
  for (size_t i = 200; i + 200 < s.size(); ++i) {
    const int jump = std::abs(s[i] - s[i - 1]);
    if (jump > worstJump) worstJump = jump, at = i;
  }
  // The limit 4096 × 0.2 = 819.2 sits above the largest step a clean tone can make, about 0.13 ×
  // 4096 ≈ 532, so only a real gap exceeds it.
  EXPECT_LT(worstJump, 4096 * 0.2) << "a discontinuity at sample " << at;
  // After a rewind (a loop) the same samples come again.
  const auto again = file.DecodeAll();
  EXPECT_EQ(again.size(), pcm.size());
  // The second pass must match the first byte for byte, not just in length.
  EXPECT_TRUE(again == pcm);
}

TEST_F(SoundStreamTest, OpusKeepsItsStart) {
  TDecodedFile file(TSoundFiles::Get().Opus());
  EXPECT_EQ(file.stream->GetDecoder(), Stream::kOpus);
  EXPECT_EQ(file.stream->GetSampleRate(), 48000);
  EXPECT_EQ(file.stream->GetDuration(), 1000);
  const auto pcm = file.DecodeAll();
  // The data is mono 16-bit, so bytes / 2 is the sample count; one second at 48 kHz is 48,000.
  const size_t samples = pcm.size() / 2;
  EXPECT_NEAR(static_cast<double>(samples), 48000.0, 10.0) << "the whole second, pre-skip applied once";
  const double whole = Rms16(pcm);
  // At 48 kHz a millisecond is 48 samples: 480 samples are 10 ms, and 48 × 170 = 8,160 samples
  // span 170 ms.
  const double first170 = Rms16(pcm, 480, 48 * 170);
  // If the start were cut or silenced, this early window would fall well below 80% of the whole
  // sound's RMS.
  EXPECT_GT(first170, whole * 0.8) << "the first 170 ms are heard";
}

TEST_F(SoundStreamTest, OggSeeksToWholeSecondsAndReportsItsOffset) {
  TDecodedFile file(TSoundFiles::Get().Tone());
  EXPECT_EQ(file.stream->GetDecoder(), Stream::kVorbis);
  EXPECT_EQ(file.stream->GetSampleRate(), 44100);
  EXPECT_EQ(file.stream->GetDuration(), 3000);
  EXPECT_GT(file.stream->GetOffset(), 0) << "two chunks were decoded ahead when it started";
  // A playing stream's offset already counts the chunks decoded ahead, so the stream is stopped
  // before the seeks are checked.
  file.stream->Stop();
  file.stream->Seek(1999);
  // Seeks land on whole seconds, rounded down: 1,999 ms gives 1,000 and 2,500 ms gives 2,000.
  EXPECT_EQ(file.stream->GetOffset(), 1000) << "at sample 44,100";
  file.stream->Seek(2500);
  EXPECT_EQ(file.stream->GetOffset(), 2000);
}

TEST_F(SoundStreamTest, FFmpegSeekLandsOnTheFirstPacketAfterThePosition) {
  TDecodedFile file(TSoundFiles::Get().Flac());
  file.stream->Stop();
  file.stream->Seek(1000);
  const int offset = file.stream->GetOffset();
  EXPECT_GT(offset, 1000);
  // A FLAC packet here is 4,608 samples; at 44,100 Hz that is 4,608,000 / 44,100 = 104 ms in
  // integer division. So the offset must fall between 1,001 and 1,105 ms, past the target by at
  // most one packet.
  EXPECT_LE(offset, 1000 + 4608 * 1000 / 44100 + 1);
  file.stream->Seek(0);
  // A seek to 0 lands exactly at the start, with no packet added.
  EXPECT_EQ(file.stream->GetOffset(), 0);
}

TEST_F(SoundStreamTest, ChannelCountsAndFormats) {
  EXPECT_EQ(Stream::GetFormat(1), AL_FORMAT_MONO16);
  EXPECT_EQ(Stream::GetFormat(2), AL_FORMAT_STEREO16);
  // The six-channel format is looked up by name at run time because it is an OpenAL extension
  // enum, not a core constant.
  EXPECT_EQ(Stream::GetFormat(6), alGetEnumValue("AL_FORMAT_51CHN16"));
  // Counts with no matching format, such as 3 and 5, give -1.
  EXPECT_EQ(Stream::GetFormat(3), -1);
  EXPECT_EQ(Stream::GetFormat(5), -1);
  // The capture starts before the file opens, because the channel error is logged while the stream
  // is being built.
  TLogCapture log(kLogError);
  TDecodedFile three(TSoundFiles::Get().ThreeChannels());
  EXPECT_TRUE(log.Contains(kLogError, "File contained more channels than we support (3).\n")) << log.Dump();
  // A stream rejected for its channel count has no source, counts as ended and reports the stopped
  // state.
  EXPECT_EQ(three.stream->GetSource(), 0u);
  EXPECT_TRUE(three.stream->IsEnded());
  EXPECT_EQ(three.stream->GetState(), Stream::kStopped);
}

// 16,384 bytes hold no whole number of 6- or 7-channel sample frames (12 and 14 bytes): a chunk
// takes the whole frames that fit, and the next one goes on with the frame after them.
TEST_F(SoundStreamTest, SurroundOggFilesPlayInWholeSampleFrames) {
  // One encoded test file: its name, the encoder that writes it, its channel count, and the
  // decoder and sample rate the stream should report.
  struct Case {
    const char* name;
    const char* encoder;
    int channels;
    Stream::Decoder decoder;
    int rate;
  };
  const Case cases[] = {
      {"six.ogg", "libvorbis", 6, Stream::kVorbis, 44100},
      {"seven.ogg", "libvorbis", 7, Stream::kVorbis, 44100},
      {"six.opus", "libopus", 6, Stream::kOpus, 48000},
      {"seven.opus", "libopus", 7, Stream::kOpus, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is generated from ffmpeg-style arguments: a one-second 440 Hz sine from lavfi, at
    // the case's rate, with the case's channel count and encoder.
    const std::string path = TSoundFiles::Get().Make(
        c.name, "-f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(c.rate) + ":duration=1 -ac " +
                    std::to_string(c.channels) + " -c:a " + c.encoder);
    TLogCapture log(kLogError);
    TDecodedFile file(path);
    ASSERT_EQ(file.stream->GetDecoder(), c.decoder);
    ASSERT_EQ(file.stream->GetChannels(), c.channels);
    EXPECT_NE(file.stream->GetSource(), 0u);
    // Opening an Ogg file queues its first two chunks, so the stream is not yet at its end.
    EXPECT_FALSE(file.stream->IsEnded()) << "the first two chunks were queued";
    file.stream->Stop();
    // Stopping and rewinding leaves ReadPcm reading from the start, with no source playing
    // alongside it.
    file.stream->Rewind();
    const int frameBytes = c.channels * 2;
    std::vector<uint8_t> pcm;
    uint8_t chunk[Stream::kChunkSize];
    int chunks = 0;
    // The guard caps the loop at 1,000 reads, so a stream that never returns 0 cannot hang the
    // test.
    for (int guard = 0; guard < 1000; ++guard) {
      const int n = file.stream->ReadPcm(chunk, sizeof chunk);
      EXPECT_GE(n, 0) << "chunk " << chunks;
      // A negative count has already failed the check above; it ends the loop just as the end of
      // data (0) does.
      if (n < 0) break;
      if (n == 0) break;
      // A full chunk holds only 16,380 of its 16,384 bytes here: 1,365 frames of 12 bytes, or
      // 1,170 frames of 14 bytes.
      EXPECT_EQ(n % frameBytes, 0) << "chunk " << chunks << " ends inside a sample frame";
      pcm.insert(pcm.end(), chunk, chunk + n);
      ++chunks;
    }
    // One second of six-channel 44.1 kHz audio is 529,200 bytes, about 32 chunks, so passing this
    // check means the data crossed many chunk boundaries.
    EXPECT_GT(chunks, 10);
    EXPECT_NEAR(static_cast<double>(pcm.size()) / frameBytes, c.rate, c.rate * 0.01) << "the whole second";
    // The tone stays in the channel it was put into: a chunk ending inside a sample frame would
    // move it to another channel in the chunks after it.
    if (pcm.size() < static_cast<size_t>(frameBytes) * 8) continue;
    std::vector<int16_t> s(pcm.size() / 2);
    std::memcpy(s.data(), pcm.data(), s.size() * 2);
    const size_t frames = s.size() / c.channels;
    // Sums each channel's squared samples over frames [from, to). It checks that the loudest
    // channel's mean square exceeds 300² (an RMS above 300), then returns that channel's index.
    auto loudest = [&](size_t from, size_t to) {
      std::vector<double> energy(c.channels, 0.0);
      for (size_t f = from; f < to; ++f)
        for (int ch = 0; ch < c.channels; ++ch) energy[ch] += double(s[f * c.channels + ch]) * s[f * c.channels + ch];
      const auto top = std::max_element(energy.begin(), energy.end());
      EXPECT_GT(*top / double(to - from), 300.0 * 300.0) << "the tone is heard";
      return top - energy.begin();
    };
    // The second eighth of the frames is compared with the seventh. With 44,100 frames these are
    // 5,512 to 11,025 and 33,075 to 38,587, far enough apart that a frame slip between them would
    // show.
    EXPECT_EQ(loudest(frames / 8, frames / 4), loudest(frames * 3 / 4, frames * 7 / 8));
    EXPECT_EQ(log.Count(kLogError), 0u) << log.Dump();
  }
}

TEST_F(SoundStreamTest, BrokenDataFailsWithOneMessage) {
  struct Case {
    std::vector<uint8_t> data;
    const char* message;
  };
  auto ogg = ReadAllBytes(TSoundFiles::Get().Tone());
  // Only the first 60 bytes of a valid Ogg file are kept.
  std::vector<uint8_t> truncatedOgg(ogg.begin(), ogg.begin() + 60);
  std::vector<uint8_t> noise = RandomBytes(5000, 7);
  std::vector<uint8_t> wavHeaderOnly = ReadAllBytes(TSoundFiles::Get().SixChannelWav());
  // The WAV is cut to 20 bytes, ending inside its header.
  wavHeaderOnly.resize(20);
  // The truncated Ogg fails in the Vorbis decoder, while noise and the cut WAV fail in FFmpeg. So
  // the decoder is chosen from the bytes before any decoding starts.
  const Case cases[] = {
      {truncatedOgg, "Ogg/Vorbis failed"},
      {noise, "avformat_open_input failed. File: broken"},
      {wavHeaderOnly, "avformat_open_input failed. File: broken"},
  };
  for (const Case& c : cases) {
    TLogCapture log(kLogError);
    // The last argument names the data in log messages; it is the "broken" in the expected text.
    Stream stream(c.data.data(), static_cast<int>(c.data.size()), true, L"broken");
    EXPECT_TRUE(log.Contains(kLogError, c.message)) << log.Dump();
    EXPECT_EQ(stream.GetSource(), 0u);
    EXPECT_TRUE(stream.IsEnded());
    EXPECT_EQ(stream.GetState(), Stream::kStopped);
    // Update returns true for a failed, stopped stream, and a Seek on it leaves the offset at 0.
    EXPECT_TRUE(stream.Update()) << "a stopped stream has nothing to refill";
    stream.Seek(500);
    EXPECT_EQ(stream.GetOffset(), 0);
  }
  // Null data with a size of zero builds a stream with no source that counts as ended.
  Stream empty(nullptr, 0, false, L"empty");
  EXPECT_EQ(empty.GetSource(), 0u);
  EXPECT_TRUE(empty.IsEnded());
}

// FFmpeg's libraries open with the first sound they decode: Ogg Vorbis and Opus play without them.
TEST_F(SoundStreamTest, VorbisAndOpusPlayWithoutFFmpegWhichOpensWithTheFirstFlac) {
  // The libraries are forgotten first, so the check below sees only loads made inside this test.
  FfmpegForgetLibrariesForTests();
  {
    TDecodedFile tone(TSoundFiles::Get().Tone());
    EXPECT_EQ(tone.stream->GetDecoder(), Stream::kVorbis);
    // Three seconds of mono 16-bit audio at 44.1 kHz is 132,300 samples, each 2 bytes.
    EXPECT_NEAR(static_cast<double>(tone.DecodeAll().size()) / 2.0, 3.0 * 44100.0, 100.0) << "the whole 3 s";
    TDecodedFile opus(TSoundFiles::Get().Opus());
    EXPECT_EQ(opus.stream->GetDecoder(), Stream::kOpus);
    EXPECT_FALSE(opus.DecodeAll().empty());
  }
  EXPECT_FALSE(FfmpegLibrariesLoaded()) << "an Ogg sound opened FFmpeg";
  TDecodedFile flac(TSoundFiles::Get().Flac());
  EXPECT_EQ(flac.stream->GetDecoder(), Stream::kFFmpeg);
  EXPECT_NEAR(static_cast<double>(flac.DecodeAll().size()) / 2.0, 44100.0, 60.0);
  // All four FFmpeg libraries are loaded by the first FLAC, not just the one that opens files.
  for (const char* library : {"avutil", "swresample", "avcodec", "avformat"})
    EXPECT_TRUE(FfmpegLibraryLoaded(library)) << library;
}

// Without FFmpeg's libraries a sound that needs them fails as a broken one does; the reason is
// logged once, later sounds fail without trying again, and Ogg sounds still play.
TEST_F(SoundStreamTest, AMissingFFmpegLibraryFailsItsSoundsWithTheReasonOnce) {
  // avformat is pointed at a file name that cannot be opened.
  FfmpegUseLibraryFileNameForTests("avformat", "libkes-missing-avformat.so.0");
  FfmpegForgetLibrariesForTests();
  {
    TLogCapture log(kLogError);
    // Two opens are made so the test can check that the reason is logged once, not once per sound.
    for (int attempt = 0; attempt < 2; ++attempt) {
      TDecodedFile wav(TSoundFiles::Get().SixChannelWav());
      EXPECT_EQ(wav.stream->GetDecoder(), Stream::kNoDecoder);
      EXPECT_EQ(wav.stream->GetSource(), 0u);
      EXPECT_TRUE(wav.stream->IsEnded());
      EXPECT_TRUE(wav.DecodeAll().empty());
      EXPECT_EQ(wav.stream->GetOffset(), 0);
    }
    size_t reasons = 0;
    // Records are matched on the message prefix only, because the text after the colon is not
    // fixed by this test.
    for (const TLogRecord& r : log.Records())
      if (r.message.find("Cannot open the FFmpeg library libkes-missing-avformat.so.0: ") != std::string::npos)
        ++reasons;
    EXPECT_EQ(reasons, 1u) << log.Dump();
    EXPECT_TRUE(log.Contains(kLogError, "FFmpeg is not available to decode the sound")) << log.Dump();
    // With FFmpeg unavailable, Ogg Vorbis still decodes through its own decoder.
    TDecodedFile tone(TSoundFiles::Get().Tone());
    EXPECT_EQ(tone.stream->GetDecoder(), Stream::kVorbis);
    EXPECT_FALSE(tone.DecodeAll().empty());
  }
  // An empty name returns avformat to the installed library, and forgetting makes the next sound
  // load it again.
  FfmpegUseLibraryFileNameForTests("avformat", "");
  FfmpegForgetLibrariesForTests();
  TDecodedFile wav(TSoundFiles::Get().SixChannelWav());
  EXPECT_EQ(wav.stream->GetDecoder(), Stream::kFFmpeg) << "the installed library opens again";
}

// A resampler that fails its conversion (a stand-in library in place of FFmpeg's) ends the sound's
// data, with the converter's own name in the log and on the standard error stream.
TEST_F(SoundStreamTest, AFailedConversionIsReportedUnderTheConvertersName) {
  // swresample is pointed at the library in KES_STANDIN_DIR, and the environment variable below is
  // set before the FLAC opens.
  FfmpegUseLibraryFileNameForTests("swresample", KES_STANDIN_DIR "/swresample/libkes-swresample.so");
  FfmpegForgetLibrariesForTests();
  setenv("KES_SWR_STANDIN_FAIL", "convert", 1);
  {
    TLogCapture log(kLogError);
    testing::internal::CaptureStderr();
    TDecodedFile flac(TSoundFiles::Get().Flac());
    EXPECT_EQ(flac.stream->GetDecoder(), Stream::kFFmpeg);
    // A failed conversion ends the data before any PCM comes out.
    EXPECT_TRUE(flac.DecodeAll().empty());
    const std::string errors = testing::internal::GetCapturedStderr();
    std::vector<std::string> messages;
    for (const TLogRecord& r : log.Records()) messages.push_back(r.message);
    // One log record must equal the message exactly.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "swr_convert() failed"), messages.end()) << log.Dump();
    EXPECT_TRUE(HasLine(errors, "swr_convert() failed")) << errors;
    // The report on the error stream must not carry the name Ff() in place of the converter's
    // name.
    EXPECT_EQ(errors.find("Ff()"), std::string::npos) << errors;
  }
  // The variable, the library name and the loaded libraries are all reset, so later tests use the
  // installed swresample.
  unsetenv("KES_SWR_STANDIN_FAIL");
  FfmpegUseLibraryFileNameForTests("swresample", "");
  FfmpegForgetLibrariesForTests();
}

TEST_F(SoundStreamTest, MemorySourceReadsAndClampsSeeks) {
  auto bytes = ReadAllBytes(TSoundFiles::Get().ShortTone());
  Stream stream(bytes.data(), static_cast<int>(bytes.size()), false, L"short");
  // The rows run in order, and each starts from the position the row before it left. After 10,
  // SEEK_CUR 5 gives 15, and -100 from there clamps to 0. Targets past either end clamp to 0 or to
  // size, and the seek still returns 0.
  const int64_t size = static_cast<int64_t>(bytes.size());
  struct Row {
    int64_t offset;
    int whence;
    int64_t expected;
  } rows[] = {{10, SEEK_SET, 10},         {5, SEEK_CUR, 15},          {-100, SEEK_CUR, 0},
              {-10, SEEK_END, size - 10}, {10, SEEK_END, size},       {size + 5, SEEK_SET, size},
              {-1, SEEK_SET, 0},          {0, SEEK_END, size}};
  for (const Row& row : rows) {
    EXPECT_EQ(stream.MemorySeek(row.offset, row.whence), 0);
    EXPECT_EQ(stream.MemoryTell(), row.expected) << row.offset << " " << row.whence;
  }
  // An unknown whence value (7) is rejected with -1.
  EXPECT_EQ(stream.MemorySeek(0, 7), -1);
  stream.MemorySeek(-6, SEEK_END);
  uint8_t out[16];
  // Six bytes remain. Like fread, a read of four 4-byte elements returns only the one whole
  // element that fits, and leaves 2 bytes.
  EXPECT_EQ(stream.MemoryRead(out, 4, 4), 1u) << "only whole elements that remain";
  EXPECT_EQ(stream.MemoryRead(out, 1, 16), 2u);
  // Once the data is used up, a read returns 0.
  EXPECT_EQ(stream.MemoryRead(out, 1, 16), 0u);
}

TEST_F(SoundStreamTest, AShortSoundPlaysFromOneBufferAndEnds) {
  TDecodedFile file(TSoundFiles::Get().ShortTone());
  ALint queued = 0;
  // The number of buffers queued on the stream's OpenAL source is read directly from OpenAL.
  alGetSourcei(file.stream->GetSource(), AL_BUFFERS_QUEUED, &queued);
  EXPECT_EQ(queued, 1) << "0.2 s of mono fits one chunk";
  // 22,050 sample frames are rendered, more than the short tone holds.
  Render(44100 / 2);
  // Update returns false once a stream has played to its end.
  EXPECT_FALSE(file.stream->Update());
  EXPECT_EQ(file.stream->GetState(), Stream::kStopped);
  EXPECT_TRUE(file.stream->IsFinished());
  // Resuming an ended stream starts it again from the beginning.
  file.stream->Resume();
  EXPECT_EQ(file.stream->GetState(), Stream::kPlaying);
  EXPECT_TRUE(file.stream->IsSourcePlaying());
  // 4,410 frames after the resume must already be loud (RMS above 1,000).
  EXPECT_GT(Rms(Render(4410)), 1000.0);
}

// The tone is mono at the device's rate: 8,192 sample frames a buffer, played one for one.
TEST_F(SoundStreamTest, TheTimeLeftInThePlayingBufferFollowsWhatWasRendered) {
  TDecodedFile file(TSoundFiles::Get().Tone());
  Stream& stream = *file.stream;
  ASSERT_EQ(stream.GetState(), Stream::kPlaying);
  // The length of one sample frame in seconds.
  const double sample = 1.0 / kRenderRate;
  EXPECT_NEAR(stream.BufferSeconds(), 8192 * sample, 1e-9);
  EXPECT_NEAR(stream.SecondsUntilBufferPlayed(), 8192 * sample, 0.5 * sample) << "nothing rendered yet";
  Render(4410);
  // After 4,410 frames have played, 8,192 − 4,410 = 3,782 frames of the first buffer remain.
  EXPECT_NEAR(stream.SecondsUntilBufferPlayed(), (8192 - 4410) * sample, 0.5 * sample);
  // This renders the remaining 3,782 frames plus 100 more, so the first buffer is done and the
  // second is 100 frames in.
  Render(8192 - 4410 + 100);
  EXPECT_EQ(stream.SecondsUntilBufferPlayed(), 0.0) << "the first buffer has played and waits for its refill";
  EXPECT_TRUE(stream.Update());
  // The second buffer has played 100 frames, so 8,092 are left.
  EXPECT_NEAR(stream.SecondsUntilBufferPlayed(), (8192 - 100) * sample, 0.5 * sample)
      << "the second buffer plays, the refilled one is queued behind it";
  stream.Pause();
  EXPECT_LT(stream.SecondsUntilBufferPlayed(), 0.0) << "a paused stream has nothing due";
  stream.Resume();
  stream.Seek(0);
  // A seek queues fresh buffers, so a whole 8,192-frame buffer is due again.
  EXPECT_NEAR(stream.SecondsUntilBufferPlayed(), 8192 * sample, 0.5 * sample) << "a seek queues two fresh buffers";
  stream.Stop();
  EXPECT_LT(stream.SecondsUntilBufferPlayed(), 0.0) << "a stopped stream has nothing due";
}

// Counts the reports of played buffers and stopped sources that OpenAL's event thread delivers.
class TCountingListener : public soundengine::TPlaybackListener {
 public:
  // Called from OpenAL's event thread. The count changes under the lock, and all waiters are woken
  // after the lock is released.
  void OnPlaybackEvent() override {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      ++m_events;
    }
    m_changed.notify_all();
  }
  // Waits for the count to reach n, for as long as OpenAL's event thread takes on a busy machine
  // (the test's own time limit ends a wait for reports that never come).
  void WaitFor(int n) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate catches both events that came before the wait and spurious wakeups.
    m_changed.wait(lock, [&] { return m_events >= n; });
  }
  // Read under the lock because the event thread writes the count.
  int Events() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  // Count of reports received; guarded by m_lock.
  int m_events = 0;
};

TEST_F(SoundStreamTest, OpenALReportsThePlayedBufferAndTheStoppedSourceToTheListeners) {
  ASSERT_TRUE(soundengine::ArePlaybackEventsReported()) << "this OpenAL reports played buffers";
  TCountingListener listener, removed;
  soundengine::AddPlaybackListener(&listener);
  // The second listener is added and removed before any sound starts, so any event it receives
  // would come from a removed listener.
  soundengine::AddPlaybackListener(&removed);
  soundengine::RemovePlaybackListener(&removed);
  {
    // The block ends the stream before the listener is removed.
    TDecodedFile file(TSoundFiles::Get().ShortTone());  // one buffer of 0.15 s
    Render(kRenderRate / 2);
    // Two events are expected: one for the played buffer and one for the stopped source.
    listener.WaitFor(2);  // a played buffer and a stopped source
  }
  // The listener is removed before it goes out of scope at the end of the test.
  soundengine::RemovePlaybackListener(&listener);
  EXPECT_EQ(removed.Events(), 0) << "a removed listener is not told";
}

}  // namespace
