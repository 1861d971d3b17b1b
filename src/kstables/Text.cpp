/*
 * Runs a game text without drawing it. Start resets everything through Stop, takes the text and
 * speech file of the current languages, decides from the output mode whether text, speech or both
 * run, and asks the sound system to play the speech. CalculateRestText then makes the remaining
 * text up to the next "<p...>" tag the current part and sets its wait, with ApplyPauseTag reading
 * the tag body. Update, called each frame, moves on when the part timer passes that wait or when
 * speech the part waits for has stopped. Apart from the speech file, the suppression flag and the
 * timer, all state is written to the ActiveTexts fields with notification.
 */
#include "kstables/Text.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "baselib/ComposedFileManager.h"
#include "baselib/FileNames.h"
#include "baselib/Log.h"
#include "baselib/Signal.h"
#include "datastruct/Kestrune.h"
#include "kstables/GameIds.h"
#include "kstables/TextLanguage.h"
#include "kstables/ValueTags.h"

namespace {

// The game object of the database that holds the object; empty without one.
TKesObjRef GameObjectOf(const TKesObjRef& object) {
  // An object outside any database has no game object, so its text speed and output mode are read
  // from an empty handle.
  const TKestrune* database = object.GetKestrune();
  return database ? database->GetGameObject() : TKesObjRef();
}

}  // namespace

bool ParsePauseTagNumber(const std::wstring& body, int& milliseconds) {
  std::wstring_view digits(body);
  // Digits alone count as seconds, "s" keeps seconds and "ms" gives milliseconds: "3" gives 3000,
  // "2s" gives 2000 and "250ms" gives 250. A lone "m" is no suffix and fails at the digit check.
  int64_t factor = 1000;
  if (!digits.empty() && digits.back() == L's') {
    digits.remove_suffix(1);
    if (!digits.empty() && digits.back() == L'm') {
      digits.remove_suffix(1);
      factor = 1;
    }
  }
  if (digits.empty()) return false;
  int64_t value = 0;
  for (const wchar_t c : digits) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
    // The check runs after every digit, so value cannot run far past the limit. For "3000000s",
    // 3000000 × 1000 exceeds INT_MAX and the body is rejected.
    if (value * factor > INT_MAX) return false;
  }
  milliseconds = static_cast<int>(value * factor);
  return true;
}

TSText::TSText(const TKesObjRef& activeText, const TKesObjRef& text, TSignalSlot* sound, bool autoEnd)
    : TKesObjRef(activeText), m_autoEnd(autoEnd), m_text(text), m_sound(sound) {}

void TSText::StartText(const TKesObjRef& text) {
  m_text = text;
  Start(GameObjectOf(*this).GetInt(TGameXML::GameTextOutput), 0);
}

void TSText::Start(int outputMode, int balance) {
  // Stopping first ends any speech left from an earlier start and clears the previous parts, so a
  // restart begins from an empty state.
  Stop();
  if (IsInvalid()) return;
  SetBool(TGameXML::TextActive, true, TWriteMode::kNotifyOnChange);

  std::wstring text;
  // This also fills m_speechFile, which Stop, AskSound and SpeechFileExists refer to afterwards.
  TTText(m_text).GetTextAndSpeech(text, m_speechFile);

  int32_t disabled = 0;
  // Sound counts as disabled only when the sound system answers and the answer is nonzero. Without
  // a sound system AskSound is false, so soundDisabled stays false.
  const bool soundDisabled = AskSound(kSoundSignalIsDisabled, disabled) && disabled != 0;

  if (outputMode == eOnlySpeechOutput && !soundDisabled) {
    // Nothing is shown; the text ends when its speech has stopped (see Update).
    SetString(TGameXML::TextRemainingText, std::wstring(), TWriteMode::kNotifyOnChange);
    SetString(TGameXML::TextCurrentText, std::wstring(), TWriteMode::kNotifyOnChange);
    SetBool(TGameXML::TextWaitForAudio, true, TWriteMode::kNotifyOnChange);
    // A wait of -1 has no timeout, so Update can end this text only through the audio check.
    SetInt(TGameXML::TextTimeToWait, -1, TWriteMode::kNotifyOnChange);
  } else {
    // When sound is disabled, speech-only output falls back to showing the text.
    if (outputMode == eOnlyTextOutput || soundDisabled) {
      m_speechFile.clear();
      // The flag stops ApplyPauseTag from warning about the missing speech of a "<pa>" tag,
      // because the speech was dropped on purpose here.
      m_speechSuppressed = true;
    }
    const TKestrune* database = GetKestrune();
    // Value tags are replaced once for the whole text, before it is cut at pause tags.
    if (database && !ReplaceValueTags(text, *database)) KES_LOG_WARNING("Invalid tag in text: '%s'", text);
    SetString(TGameXML::TextRemainingText, text, TWriteMode::kNotifyOnChange);
    CalculateRestText();
  }

  int32_t volume = 0;
  // Speech starts only when the file is found and the sound system answers the volume question;
  // that answer becomes values[0].
  if (m_sound && SpeechFileExists() && AskSound(kSoundSignalSpeechVolume, volume)) {
    TSignal request(kSoundSignalStart);
    request.fileName = WideFromPath(m_speechFile);
    request.values[0] = volume;
    request.values[1] = balance;
    request.values[2] = 0;  // no loop
    request.values[3] = kSoundTypeSpeech;
    TSignal reply;
    m_sound->OnSignal(request, reply);
  }
}

void TSText::Stop() {
  if (SpeechFileExists() && m_sound) {
    TSignal request(kSoundSignalStop);
    request.fileName = WideFromPath(m_speechFile);
    TSignal reply;
    m_sound->OnSignal(request, reply);
  }
  m_speechFile.clear();
  // Stop clears both the speech file and the suppression flag, so a following Start rebuilds both
  // from the text.
  m_speechSuppressed = false;
  SetString(TGameXML::TextRemainingText, std::wstring(), TWriteMode::kNotifyOnChange);
  SetString(TGameXML::TextCurrentText, std::wstring(), TWriteMode::kNotifyOnChange);
  SetInt(TGameXML::TextTimeToWait, 0, TWriteMode::kNotifyOnChange);
  SetBool(TGameXML::TextWaitForAudio, false, TWriteMode::kNotifyOnChange);
  SetBool(TGameXML::TextActive, false, TWriteMode::kNotifyOnChange);
}

void TSText::CalculateRestText() {
  std::wstring rest = GetString(TGameXML::TextRemainingText);
  std::wstring current = GetString(TGameXML::TextCurrentText);
  int wait = GetInt(TGameXML::TextTimeToWait);
  bool scaled = false;

  // Only the first tag is looked for, and each call takes one part. For "A<p1>B<pt>C" three calls
  // are needed: "A" waits 1000 ms, "B" waits its reading time, and "C" is the last part.
  const size_t tag = rest.find(L"<p");
  // The audio wait is reset for every part; only the branches below set it again.
  SetBool(TGameXML::TextWaitForAudio, false, TWriteMode::kNotifyOnChange);
  size_t close = std::wstring::npos;
  if (tag != std::wstring::npos) {
    close = rest.find(L'>', tag + 2);
    // An unclosed tag is no tag: the rest, as written, becomes the last part.
    if (close == std::wstring::npos) InvalidTag();
  }

  if (close == std::wstring::npos) {
    current = rest;
    rest.clear();
    // The last part has no timeout unless autoEnd gives it one below.
    wait = -1;
    if (m_autoEnd) {
      int32_t available = 0;
      const bool audio = AskSound(kSoundSignalAudioAvailable, available) && available != 0;
      // With speech found and audio available, the last part waits for the audio rather than a
      // reading time. An empty last part does not wait, so the check at the end stops the text at
      // once.
      if (SpeechFileExists() && audio) {
        if (!current.empty()) SetBool(TGameXML::TextWaitForAudio, true, TWriteMode::kNotifyOnChange);
      } else {
        // The character count is clamped to INT_MAX so that it fits the int parameter.
        wait = GetReadingTime(static_cast<int>(std::min<size_t>(current.size(), INT_MAX)));
        scaled = true;
      }
    }
  } else {
    current = rest.substr(0, tag);
    // tag is the length of the current part, so "<pt>" times exactly the text before the tag.
    ApplyPauseTag(rest.substr(tag + 2, close - tag - 2), tag, wait, scaled);
    // Removes the part and the whole tag, up to and including its ">".
    rest.erase(0, close + 1);
  }

  // The timer restarts for every part, so Update measures each wait from the moment its part
  // became current.
  m_partTimer.Start();
  if (scaled) {
    const int speed = GameObjectOf(*this).GetInt(TGameXML::GameTextSpeed);
    if (speed != 100 && speed > 0) {
      // Waits scale inversely with GameTextSpeed: at 200 a 1000 ms wait becomes 500, and at 50 it
      // becomes 2000. A speed of 0 or below leaves the wait as it is, and the clamp keeps long
      // waits at low speeds within int.
      const double scaledWait = std::trunc(100.0 / speed * wait);
      wait = scaledWait >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(scaledWait);
    }
  }

  SetString(TGameXML::TextRemainingText, rest, TWriteMode::kNotifyOnChange);
  SetString(TGameXML::TextCurrentText, current, TWriteMode::kNotifyOnChange);
  SetInt(TGameXML::TextTimeToWait, wait, TWriteMode::kNotifyOnChange);
  // Ends the text when nothing is shown, nothing remains and no speech is awaited.
  if (current.empty() && rest.empty() && !GetBool(TGameXML::TextWaitForAudio)) Stop();
}

void TSText::ApplyPauseTag(const std::wstring& body, size_t partLength, int& wait, bool& scaled) {
  const int readingTime = GetReadingTime(static_cast<int>(std::min<size_t>(partLength, INT_MAX)));
  // "<pt>" waits the reading time of the part before the tag, scaled by the text speed.
  if (body == L"t") {
    wait = readingTime;
    scaled = true;
    return;
  }
  if (body.empty()) {
    wait = -1;  // stays until skipped
    return;
  }
  std::wstring number = body;
  // For "<pa...>", the part waits for the speech when its file exists. Otherwise a bare "<pa>"
  // falls back to the reading time, and "<paN>" is read as the number N, so "<pa2s>" waits 2000 ms
  // scaled by the text speed.
  if (body[0] == L'a') {
    wait = -1;
    if (SpeechFileExists()) {
      SetBool(TGameXML::TextWaitForAudio, true, TWriteMode::kNotifyOnChange);
      return;
    }
    if (!m_speechSuppressed) {
      const TTText text(m_text);
      const std::wstring owner = text.GetParent().GetFullName(3);
      const int index = text.GetId().GetIndex();
      // An empty file name means the entry has no speech at all; a set name means the file was not
      // found.
      if (GetNameWithoutExtension(WideFromPath(m_speechFile)).empty())
        KES_LOG_WARNING("text of '%s' (id: %d) has a <pa> pause tag but no speech file.", owner, index);
      else
        KES_LOG_WARNING("Speech file '%s' for text of '%s' (id: %d) does not exist.", WideFromPath(m_speechFile), owner,
                        index);
    }
    if (body.size() == 1) {
      wait = readingTime;  // not divided by the text speed
      return;
    }
    number = body.substr(1);
  }
  int milliseconds = 0;
  // On a bad body, wait and scaled stay as they were passed in, so the part keeps the
  // TextTimeToWait value read at the start of CalculateRestText.
  if (!ParsePauseTagNumber(number, milliseconds)) {
    InvalidTag();
    return;
  }
  wait = milliseconds;
  scaled = true;
}

void TSText::Update() {
  const int wait = GetInt(TGameXML::TextTimeToWait);
  // A negative wait never expires by time; any other wait ends the part once the timer reaches it.
  if (wait >= 0 && m_partTimer.GetElapsed() >= wait) {
    CalculateRestText();
    return;
  }
  int32_t playing = 0;
  // The audio check is reached only when time has not ended the part. A missing sound system, or a
  // reply without the code, leaves the part waiting.
  if (GetBool(TGameXML::TextWaitForAudio) && AskSound(kSoundSignalIsPlaying, playing) && playing == 0)
    CalculateRestText();
}

void TSText::InvalidTag() {
  KES_LOG_WARNING("Invalid tag in text: '%s'", GetString(TGameXML::TextRemainingText));
}

bool TSText::AskSound(int32_t code, int32_t& answer) const {
  if (!m_sound) return false;
  TSignal request(code);
  request.fileName = WideFromPath(m_speechFile);
  TSignal reply;
  m_sound->OnSignal(request, reply);
  // A reply carrying another code means the question went unanswered, and answer is left
  // unchanged.
  if (reply.code != code) return false;
  answer = reply.values[0];
  return true;
}

bool TSText::SpeechFileExists() const {
  // The empty path is tested first, so no file lookup is made for texts without speech.
  return !m_speechFile.empty() && TComposedFileManager::FileExists(WideFromPath(m_speechFile));
}
