// The sound system through OpenAL Soft's loopback device: volumes and gains, what is heard,
// ids, failures, background music, loops, fades, lookups, signals and the console dump.
#include <gtest/gtest.h>

#include "baselib/ComposedFile.h"
#include "baselib/ComposedFileManager.h"
#include "baselib/Log.h"
#include "tests/mmedialib/SoundTestSupport.h"
#include "tests/support/TestClock.h"

using namespace soundtest;

namespace {

// Each test gets a fresh sound system on the loopback device. TearDown destroys the system and
// returns the listener volume to 100, because SetVolumes changes the listener gain.
class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLoopbackAudio();
    m_sound = std::make_unique<TTestSound>();
  }
  void TearDown() override {
    m_sound.reset();
    soundengine::SetListenerVolume(100.0f);
  }
  int StartTone(int volume, int type, bool loop = false) {
    // Plays the tone file with balance 0 and the last two arguments off, so only the volume, type
    // and loop vary.
    return m_sound->StartSound(W(TSoundFiles::Get().Tone()), volume, 0, loop, type, false, 0);
  }
  // Fades follow the game's clock: the test moves it, so a busy machine does not move them on.
  TTestClock m_clock;
  std::unique_ptr<TTestSound> m_sound;
};

TEST_F(SoundSystemTest, VolumesScaleTheSourceAndTheListener) {
  // The arguments are the music, sound, speech, movie and global volumes, as the checks below
  // show; -1 leaves a volume unchanged. An effect at 80 with a sound volume of 50 plays at 80 × 50
  // / 100 = 40.
  m_sound->SetVolumes(100, 50, 100, 100, 50);
  const int id = StartTone(80, kSoundTypeEffect);
  ASSERT_GE(id, 0);
  EXPECT_EQ(m_sound->GetSoundVolume(id), 40);
  EXPECT_NEAR(m_sound->SourceGain(id), 0.40f, 1e-6);
  // The listener gain follows the global volume: 50 gives 0.50.
  EXPECT_NEAR(ListenerGain(), 0.50f, 1e-6);
  EXPECT_EQ(m_sound->GetTypeVolume(80, kSoundTypeEffect), 40);
  EXPECT_EQ(m_sound->GetTypeVolume(80, kSoundTypeCharacter), 40);
  // Music is scaled by the music volume (100 here), so 80 stays 80; an unknown type (9) gives 0.
  EXPECT_EQ(m_sound->GetTypeVolume(80, kSoundTypeMusic), 80);
  EXPECT_EQ(m_sound->GetTypeVolume(80, 9), 0);

  // Only the music volume changes; sounds of other types keep their scale.
  m_sound->SetVolumes(50, -1, -1, -1, -1);
  EXPECT_EQ(m_sound->GetMusicVolume(), 50);
  EXPECT_EQ(m_sound->GetSoundVolume(), 50);
  EXPECT_EQ(m_sound->GetGlobalVolume(), 50);
  EXPECT_EQ(m_sound->GetSoundVolume(id), 40);
  // 101 and -5 are out of range and are skipped, but the other values still apply: the effect
  // becomes 80 × 60 / 100 = 48.
  m_sound->SetVolumes(101, 60, -5, 100, 100);
  EXPECT_EQ(m_sound->GetMusicVolume(), 50) << "out of range is not stored";
  EXPECT_EQ(m_sound->GetSpeechVolume(), 100);
  EXPECT_EQ(m_sound->GetSoundVolume(id), 48);
  EXPECT_NEAR(m_sound->SourceGain(id), 0.48f, 1e-6);
}

TEST_F(SoundSystemTest, WhatIsHeardFollowsTheVolumes) {
  // Starts the tone at the given volume, renders it paced, then stops it and renders 4,410 frames
  // so the next measure starts in silence. The first tenth of a second of samples is passed to Rms
  // along with them.
  auto measure = [&](int volume) {
    const int id = StartTone(volume, kSoundTypeEffect);
    EXPECT_GE(id, 0);
    const auto samples = RenderPaced(600);
    m_sound->StopSound(id);
    Render(4410);
    return Rms(samples, kRenderRate / 10);
  };
  m_sound->SetVolumes(100, 100, 100, 100, 100);
  const double full = measure(100);
  ASSERT_GT(full, 1000.0) << "the tone is heard";
  m_sound->SetVolumes(100, 50, 100, 100, 50);
  const double quiet = measure(80);
  // At volume 80, with the sound volume at 50% and the listener at 50%, the level should be 0.8 ×
  // 0.5 × 0.5 = 0.2 of full. For example, full = 5,000 expects quiet ≈ 1,000, within ±1 dB.
  const double db = 20.0 * std::log10(quiet / (full * 0.2));
  EXPECT_LT(std::fabs(db), 1.0) << "full " << full << " quiet " << quiet;
}

TEST_F(SoundSystemTest, IdsCountFromZeroAndMissingFilesUseNone) {
  TLogCapture log(kLogError);
  EXPECT_EQ(StartTone(100, kSoundTypeEffect), 0);
  const std::string missing = TSoundFiles::Get().Dir() + "/missing.ogg";
  // The logged path is the file name without its '#' suffix.
  EXPECT_EQ(m_sound->StartSound(W(missing + "#m#001#00002#"), 100, 0, false, kSoundTypeEffect, false, 0), -1);
  EXPECT_TRUE(log.Contains(kLogError, "Failed to open soundfile '" + missing +
                                          "'. Audio format is probably not supported or file is corrupt."))
      << log.Dump();
  // The failed start adds no item, and the next sound still gets id 1.
  EXPECT_EQ(m_sound->GetItemCount(), 1u);
  EXPECT_EQ(StartTone(100, kSoundTypeEffect), 1);
}

TEST_F(SoundSystemTest, TooManyChannelsIsLoggedAndCollectedAtTheNextFrame) {
  TLogCapture log(kLogError);
  // The three-channel file still loads and gets id 0, even though its stream fails.
  const int id = m_sound->StartSound(W(TSoundFiles::Get().ThreeChannels()), 100, 0, false, 1, false, 0);
  EXPECT_EQ(id, 0) << "the file loaded: it gets an id";
  EXPECT_TRUE(log.Contains(kLogError, "File contained more channels than we support (3).\n")) << log.Dump();
  EXPECT_FALSE(m_sound->IsSoundPlaying(id));
  // Removal takes two collections: the first takes the sound out of the lookups, and the second
  // drops the item.
  m_sound->CollectFinishedSounds();
  EXPECT_EQ(m_sound->GetSoundDuration(id), -1) << "gone from every lookup";
  EXPECT_EQ(m_sound->GetItemCount(), 1u);
  m_sound->CollectFinishedSounds();
  EXPECT_EQ(m_sound->GetItemCount(), 0u);
}

TEST_F(SoundSystemTest, BackgroundMusicIsNotRestartedAndAlwaysLoops) {
  const std::string tone = TSoundFiles::Get().Tone();
  const int id = m_sound->StartSound(W(tone), 70, 0, false, kSoundTypeMusic, false, 0);
  ASSERT_GE(id, 0);
  // Music loops even when it is started with loop false.
  EXPECT_TRUE(m_sound->GetSoundLoop(id));
  // A second start of the music already playing is refused, whether by its plain name or with a
  // suffix and the sixth argument set.
  EXPECT_EQ(m_sound->StartSound(W(tone), 20, 0, false, kSoundTypeMusic, false, 0), -1);
  EXPECT_EQ(m_sound->StartSound(W(tone + "#m#001#00007#"), 20, 0, false, kSoundTypeMusic, true, 0), -1);
  EXPECT_EQ(m_sound->GetSoundVolume(id), 70) << "plays on unchanged";
  EXPECT_EQ(m_sound->GetItemCount(), 1u);
  // Stopping the sound keeps the remembered music: starting it again still answers -1.
  m_sound->StopAll();
  EXPECT_EQ(m_sound->StartSound(W(tone), 70, 0, false, kSoundTypeMusic, false, 0), -1);
  // StopMusic(false) forgets the remembered music, so the same file can start again.
  m_sound->StopMusic(false);
  EXPECT_GE(m_sound->StartSound(W(tone), 70, 0, false, kSoundTypeMusic, false, 0), 0);
}

TEST_F(SoundSystemTest, ALoopingSoundLoopsAndAPlainOneEnds) {
  const std::string shortTone = TSoundFiles::Get().ShortTone();
  const int looping = m_sound->StartSound(W(shortTone), 100, 0, true, kSoundTypeEffect, false, 0);
  const int once = m_sound->StartSound(W(shortTone + "#x#001#00001#"), 100, 0, false, kSoundTypeGlobal, false, 0);
  // An entry name cannot be opened while no container is open, so this start fails.
  ASSERT_EQ(once, -1) << "no container is open for an entry name";
  const int plain = m_sound->StartSound(W(shortTone), 100, 0, false, kSoundTypeEffect, false, 0);
  ASSERT_GE(looping, 0);
  ASSERT_GE(plain, 0);
  std::vector<int16_t> samples;
  // Ten rounds of 100 are rendered paced; after each round finished sounds are collected, so the
  // plain sound is removed once it ends.
  for (int i = 0; i < 10; ++i) {
    auto part = RenderPaced(100);
    samples.insert(samples.end(), part.begin(), part.end());
    m_sound->CollectFinishedSounds();
  }
  EXPECT_TRUE(m_sound->IsSoundPlaying(looping));
  EXPECT_FALSE(m_sound->IsSoundPlaying(plain));
  EXPECT_EQ(m_sound->GetSoundOffset(plain), -1) << "collected";
  EXPECT_GT(Rms(samples, samples.size() - 4410), 1000.0) << "the loop is heard after five rounds";
}

TEST_F(SoundSystemTest, SetPropertiesOnlySwitchesLoopsOnAndSeeks) {
  const int id = StartTone(100, kSoundTypeEffect, true);
  // Passing loop false to a looping sound leaves it looping; SetSoundProperties only turns loops
  // on.
  EXPECT_TRUE(m_sound->SetSoundProperties(id, 100, 0, kSoundTypeEffect, false, 0));
  EXPECT_TRUE(m_sound->GetSoundLoop(id));
  const int plain = StartTone(100, kSoundTypeEffect);
  ASSERT_GE(plain, 0);
  EXPECT_FALSE(m_sound->GetSoundLoop(plain));
  // Volume 150 is clamped to 100 and balance -300 to -100, and the last argument seeks to 2,000.
  EXPECT_TRUE(m_sound->SetSoundProperties(plain, 150, -300, kSoundTypeEffect, true, 2000));
  EXPECT_TRUE(m_sound->GetSoundLoop(plain));
  EXPECT_EQ(m_sound->GetSoundVolume(plain), 100) << "clamped";
  EXPECT_EQ(m_sound->GetSoundBalance(plain), -100);
  EXPECT_GE(m_sound->GetSoundOffset(plain), 2000) << "seeked (and decoded ahead)";
  // An id that does not exist (99) returns false.
  EXPECT_FALSE(m_sound->SetSoundProperties(99, 100, 0, 1, false, 0));
}

TEST_F(SoundSystemTest, LookupsPauseAndCachedSounds) {
  const std::string tone = TSoundFiles::Get().Tone();
  std::string upper = tone;
  // The four characters starting eight from the end are replaced with "TONE", giving the same path
  // in another case.
  upper.replace(upper.size() - 8, 4, "TONE");
  const int a = StartTone(100, kSoundTypeEffect);
  const int b = StartTone(100, kSoundTypeEffect);
  EXPECT_EQ(m_sound->GetSoundId(W(upper)), a) << "case is ignored and the earlier one is found";
  EXPECT_EQ(m_sound->GetSoundId(W(tone + "#s#000#00001#")), a);
  EXPECT_TRUE(m_sound->TogglePause(a));
  EXPECT_TRUE(m_sound->IsSoundPaused(a));
  // b plays the same file, yet the lookup by file answers -1 while a is paused.
  EXPECT_EQ(m_sound->GetSoundId(W(tone)), -1) << "a paused sound has no id by file";
  EXPECT_EQ(m_sound->GetSoundFile(a), W(tone));
  EXPECT_FALSE(m_sound->IsSoundPlaying(a));
  m_sound->SetMute(true);
  EXPECT_TRUE(m_sound->TogglePause(a));
  EXPECT_TRUE(m_sound->IsSoundPlaying(a));
  // A sound resumed while muted gets a gain of 0, and unmuting restores its full gain.
  EXPECT_EQ(m_sound->SourceGain(a), 0.0f) << "resumed while muted stays silent";
  m_sound->SetMute(false);
  EXPECT_NEAR(m_sound->SourceGain(a), 1.0f, 1e-6);
  EXPECT_TRUE(m_sound->StopSound(b));
  // Stopping a sound that is already stopped returns false.
  EXPECT_FALSE(m_sound->StopSound(b));

  // A character sound is kept when stopped and reused by the next start of its file.
  const int walk = m_sound->StartSound(W(tone), 50, 0, true, kSoundTypeCharacter, false, 0);
  EXPECT_TRUE(m_sound->StopSound(walk));
  EXPECT_EQ(m_sound->GetSoundVolume(walk), -1) << "stopped: as no sound";
  const size_t count = m_sound->GetItemCount();
  EXPECT_EQ(m_sound->StartSound(W(tone), 60, 0, true, kSoundTypeCharacter, false, 0), walk);
  EXPECT_EQ(m_sound->GetItemCount(), count);
  EXPECT_TRUE(m_sound->IsSoundPlaying(walk));
  EXPECT_EQ(m_sound->GetSoundVolume(walk), 60);
  // A second start while it plays makes a second item.
  EXPECT_NE(m_sound->StartSound(W(tone), 60, 0, true, kSoundTypeCharacter, false, 0), walk);
}

TEST_F(SoundSystemTest, MuteAndVolumesWhileMuted) {
  m_sound->SetVolumes(100, 100, 100, 100, 80);
  const int id = StartTone(100, kSoundTypeEffect);
  m_sound->SetMute(true);
  EXPECT_EQ(m_sound->SourceGain(id), 0.0f);
  // Volumes set while muted are stored, but the source gain stays 0 and the listener keeps 0.80.
  m_sound->SetVolumes(-1, 50, -1, -1, 40);
  EXPECT_EQ(m_sound->GetSoundVolume(id), 50);
  EXPECT_EQ(m_sound->SourceGain(id), 0.0f);
  EXPECT_NEAR(ListenerGain(), 0.80f, 1e-6) << "the listener follows only while not muted";
  m_sound->SetMute(false);
  EXPECT_NEAR(m_sound->SourceGain(id), 0.50f, 1e-6);
  // The listener takes the global volume only when it is set while not muted; the value from the
  // muted call had no effect.
  m_sound->SetVolumes(-1, -1, -1, -1, 40);
  EXPECT_NEAR(ListenerGain(), 0.40f, 1e-6);
}

TEST_F(SoundSystemTest, CrossFadeBetweenTwoMusics) {
  const std::string tone = TSoundFiles::Get().Tone();
  const std::string other = TSoundFiles::Get().ShortTone();
  const int first = m_sound->StartSound(W(tone), 100, 0, false, kSoundTypeMusic, false, 0);
  // Music started with the sixth argument set waits at gain 0 until a fade brings it in.
  const int second = m_sound->StartSound(W(other), 100, 0, false, kSoundTypeMusic, true, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(m_sound->SourceGain(second), 0.0f) << "waits silently for the fade";
  m_sound->StartFade(kSoundFadeToNew, 1000, false);
  m_clock.Advance(250);
  m_sound->UpdateFade(false);
  // The fade is linear. After 250 of 1,000 ms the old music is at 1 − 0.25 = 0.75 and the new one
  // at 0.25.
  EXPECT_NEAR(m_sound->SourceGain(first), 0.75f, 1e-6);
  EXPECT_NEAR(m_sound->SourceGain(second), 0.25f, 1e-6);
  // After 1,050 ms in all, the fade is done: the old music is removed and the new one is at full
  // gain.
  m_clock.Advance(800);
  m_sound->UpdateFade(false);
  EXPECT_EQ(m_sound->GetFadeMode(), kSoundFadeNo);
  EXPECT_EQ(m_sound->GetSoundVolume(first), -1) << "faded out and removed";
  EXPECT_NEAR(m_sound->SourceGain(second), 1.0f, 1e-6);
}

TEST_F(SoundSystemTest, FadeInAndOutRunsInHalves) {
  const std::string tone = TSoundFiles::Get().Tone();
  const int first = m_sound->StartSound(W(tone), 100, 0, false, kSoundTypeMusic, false, 0);
  const int second = m_sound->StartSound(W(TSoundFiles::Get().ShortTone()), 100, 0, false, 0, true, 0);
  m_sound->StartFade(kSoundFadeInAndOut, 1001, false);
  // Each half lasts half the duration: 1,001 gives 500.
  EXPECT_EQ(m_sound->GetFadeDuration(), 500.0f);
  m_clock.Advance(100);
  m_sound->UpdateFade(false);
  // 100 ms into the 500 ms first half, the old music is at 1 − 100 / 500 = 0.8.
  EXPECT_NEAR(m_sound->SourceGain(first), 0.8f, 1e-6);
  EXPECT_EQ(m_sound->SourceGain(second), 0.0f) << "silent in the first half";
  m_sound->UpdateFade(true);
  EXPECT_EQ(m_sound->GetFadeMode(), kSoundFadeIn) << "finish-now in the first half moves to the second";
  EXPECT_EQ(m_sound->GetSoundVolume(first), -1);
  EXPECT_EQ(m_sound->FadeClock().GetElapsed(), 0) << "the clock restarted";
  m_clock.Advance(250);
  m_sound->UpdateFade(false);
  // 250 ms into the second half, the new sound is at 250 / 500 = 0.5.
  EXPECT_NEAR(m_sound->SourceGain(second), 0.5f, 1e-6);
  m_sound->FinishFade();
  EXPECT_EQ(m_sound->GetFadeMode(), kSoundFadeNo);
  EXPECT_NEAR(m_sound->SourceGain(second), 1.0f, 1e-6);
}

TEST_F(SoundSystemTest, FadesWhileMutedChangeNoGains) {
  const int first = StartTone(100, kSoundTypeMusic);
  const int second = m_sound->StartSound(W(TSoundFiles::Get().ShortTone()), 100, 0, false, 0, true, 0);
  m_sound->SetMute(true);
  m_sound->StartFade(kSoundFadeToNew, 1000, false);
  m_clock.Advance(500);
  m_sound->UpdateFade(false);
  // While muted, the fade runs on the clock but sets no gains: both stay at 0, even after the fade
  // ends at 1,100 ms.
  EXPECT_EQ(m_sound->SourceGain(first), 0.0f);
  m_clock.Advance(600);
  m_sound->UpdateFade(false);
  EXPECT_EQ(m_sound->GetFadeMode(), kSoundFadeNo);
  EXPECT_EQ(m_sound->SourceGain(second), 0.0f) << "still muted at the end";
}

TEST_F(SoundSystemTest, FadeOutPlayingAndKeptSounds) {
  const std::string tone = TSoundFiles::Get().Tone();
  const int music = m_sound->StartSound(W(tone), 100, 0, false, kSoundTypeMusic, false, 0);
  const int effect = m_sound->StartSound(W(TSoundFiles::Get().ShortTone()), 100, 0, true, 1, false, 0);
  // Music named through KeepMusic, given here by its entry suffix, is held at full gain while the
  // fade runs.
  m_sound->KeepMusic(W(tone + "#m#000#00001#"));
  // After 200 of 400 ms the looping effect is at 0.5; at 500 ms it has stopped and been removed,
  // and only the music remains.
  m_sound->StartFade(kSoundFadeOut, 400, true);
  m_clock.Advance(200);
  m_sound->UpdateFade(false);
  EXPECT_NEAR(m_sound->SourceGain(music), 1.0f, 1e-6) << "held out of the fade";
  EXPECT_NEAR(m_sound->SourceGain(effect), 0.5f, 1e-6);
  m_clock.Advance(300);
  m_sound->UpdateFade(false);
  EXPECT_TRUE(m_sound->IsSoundPlaying(music));
  EXPECT_FALSE(m_sound->IsSoundPlaying(effect));
  EXPECT_EQ(m_sound->GetItemCount(), 1u);
}

TEST_F(SoundSystemTest, DumpSoundsListsEverySound) {
  std::vector<std::wstring> lines;
  m_sound->DumpSounds(lines);
  EXPECT_EQ(lines, std::vector<std::wstring>{L"No Loaded Sounds"});
  const std::string tone = TSoundFiles::Get().Tone();
  m_sound->StartSound(W(tone), 80, -50, false, kSoundTypeEffect, false, 0);
  m_sound->StartSound(W(tone), 80, 0, false, kSoundTypeMusic, true, 0);
  m_sound->StartFade(kSoundFadeToNew, 1000, false);
  lines.clear();
  m_sound->DumpSounds(lines);
  // Each sound is listed as its file, then volume and balance, then stream and fade state, with a
  // blank line after each.
  const std::vector<std::wstring> expected = {
      L"Current Sound Fade: Fade To New",
      L"",
      L"Loaded Sounds:",
      L"Sound File: " + W(tone),
      L"Volume: 80, Balance: -50, Paused: False, Stopped: False",
      L"Streamed: True, Sound Fade: No Fade",
      L"",
      L"Sound File: " + W(tone),
      L"Volume: 80, Balance: 0, Paused: False, Stopped: False",
      L"Streamed: True, Sound Fade: Fade In",
      L"",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(TSoundBase::GetFadeModeName(5), L"Keep");
  // Fade mode 5 is named "Keep"; a mode with no name (10) gives an empty string.
  EXPECT_EQ(TSoundBase::GetFadeModeName(10), L"");
}

TEST_F(SoundSystemTest, SignalsOfTextsTransitionsAndMovies) {
  // The music, sound, speech, movie and global volumes are set to 10, 20, 30, 40 and 50. Each
  // query's reply keeps the request code and carries its value in values[0].
  m_sound->SetVolumes(10, 20, 30, 40, 50);
  struct Row {
    int32_t code;
    int32_t expected;
  } rows[] = {{kSoundSignalIsDisabled, 0}, {kSoundSignalMusicVolume, 10}, {kSoundSignalSpeechVolume, 30},
              {kSoundSignalMovieVolume, 40}, {kSoundSignalGlobalVolume, 50}, {kSoundSignalIsMuted, 0},
              {kSoundSignalAudioAvailable, 1}};
  for (const Row& row : rows) {
    TSignal request(row.code), reply;
    m_sound->OnSignal(request, reply);
    EXPECT_EQ(reply.code, row.code);
    EXPECT_EQ(reply.values[0], row.expected) << row.code;
  }
  const std::wstring speech = W(TSoundFiles::Get().ShortTone());
  TSignal start(kSoundSignalStart), reply;
  start.fileName = speech;
  // The start request carries the volume 90 in values[0] and the type in values[3]; its reply code
  // is 0.
  start.values[0] = 90;
  start.values[1] = 0;
  start.values[2] = 0;
  start.values[3] = kSoundTypeSpeech;
  m_sound->OnSignal(start, reply);
  EXPECT_EQ(reply.code, 0);
  TSignal playing(kSoundSignalIsPlaying);
  playing.fileName = speech;
  m_sound->OnSignal(playing, reply);
  EXPECT_EQ(reply.values[0], 1);
  // The speech volume of 30 scales 90 to 90 × 30 / 100 = 27.
  EXPECT_EQ(m_sound->GetSoundVolume(0), 27) << "scaled by the speech volume";
  EXPECT_FALSE(m_sound->GetSoundLoop(0));
  TSignal fade(kSoundSignalUpdateFade);
  fade.values[0] = 0;
  m_sound->OnSignal(fade, reply);
  EXPECT_EQ(reply.code, 0);
  TSignal stop(kSoundSignalStop);
  stop.fileName = speech;
  m_sound->OnSignal(stop, reply);
  m_sound->OnSignal(playing, reply);
  EXPECT_EQ(reply.values[0], 0);
  TSignal mute(kSoundSignalSetMute);
  mute.values[0] = 1;
  m_sound->OnSignal(mute, reply);
  EXPECT_TRUE(m_sound->IsMuted());
  TSignal unknown(4105);
  // The reply code is preset to 77, so the check shows that an unknown code resets it to 0.
  reply.code = 77;
  m_sound->OnSignal(unknown, reply);
  EXPECT_EQ(reply.code, 0);
}

TEST_F(SoundSystemTest, DisabledSoundStartsNothing) {
  m_sound->SetDisabled(true);
  // Every type from 0 to 5 is refused while the sound system is disabled.
  for (int type = 0; type <= 5; ++type) EXPECT_EQ(StartTone(100, type), -1) << type;
  EXPECT_EQ(m_sound->GetItemCount(), 0u);
  TSignal request(kSoundSignalIsDisabled), reply;
  m_sound->OnSignal(request, reply);
  EXPECT_EQ(reply.code, kSoundSignalIsDisabled);
  EXPECT_EQ(reply.values[0], 1);
  EXPECT_FALSE(m_sound->StopSound(0));
  // PauseAll and ResumeAll run with no items to act on.
  m_sound->PauseAll();
  m_sound->ResumeAll();
}

TEST_F(SoundSystemTest, SoundsPlayFromTheGameContainer) {
  // Music and an effect packed as container entries play by their entry names, and the entry
  // name and the plain name of one sound are the same sound.
  TTempDir dir;
  TComposedFile container;
  // The container is set up, the two sound files are added, and it is written with the password
  // "pw". AddFile returns each file's entry name in music and bell.
  container.Reset(-1, kContainerMain, true);
  TComposedNameMap names;
  std::wstring music, bell;
  ASSERT_TRUE(container.AddFile(W(TSoundFiles::Get().Tone()), music, names, 0));
  ASSERT_TRUE(container.AddFile(W(TSoundFiles::Get().Opus()), bell, names, 0));
  ASSERT_TRUE(container.WriteToDisk(dir.File("game.kes"), L"pw"));
  ASSERT_TRUE(TComposedFileManager::OpenGameContainer(dir.File("game.kes"), L"pw"));
  // The part before '#' is a name chosen here; the '#' suffix is the one AddFile returned.
  const std::wstring entry = L"harbour.ogg" + music.substr(music.find(L'#'));
  const int id = m_sound->StartSound(entry, 100, 0, false, kSoundTypeMusic, false, 0);
  ASSERT_GE(id, 0);
  EXPECT_EQ(m_sound->GetSoundFile(id), L"harbour.ogg");
  EXPECT_EQ(m_sound->GetSoundDuration(id), 3000);
  // The plain name refers to the same music that is already playing, so the start is refused.
  EXPECT_EQ(m_sound->StartSound(L"harbour.ogg", 100, 0, false, kSoundTypeMusic, false, 0), -1);
  const int effect = m_sound->StartSound(L"bell.opus" + bell.substr(bell.find(L'#')), 100, 0, false, 1, false, 0);
  EXPECT_EQ(m_sound->GetSoundDuration(effect), 1000);
  EXPECT_GT(Rms(RenderPaced(200)), 1000.0);
  m_sound->StopAll();
  // The game container is closed so that later tests run without it.
  TComposedFileManager::Shutdown();
}

TEST_F(SoundSystemTest, PauseAllAndResumeAll) {
  const int a = StartTone(100, kSoundTypeEffect);
  const int b = StartTone(100, kSoundTypeSpeech);
  m_sound->PauseAll();
  EXPECT_TRUE(m_sound->IsSoundPaused(a));
  EXPECT_TRUE(m_sound->IsSoundPaused(b));
  Render(441);  // the pause fades out within the next mix
  // After the pause has faded out, the 4,410 frames rendered next are silent (RMS below 1).
  const auto silent = Render(4410);
  EXPECT_LT(Rms(silent), 1.0);
  m_sound->ResumeAll();
  EXPECT_TRUE(m_sound->IsSoundPlaying(a));
  // After ResumeAll, both sounds are heard again.
  EXPECT_GT(Rms(RenderPaced(100)), 1000.0);
}

}  // namespace
