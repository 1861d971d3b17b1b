// Game texts from arbitrary bytes: value tags are replaced and the text is run part by part with
// its pause tags, speech waits and reading times, advancing by updates on a stepped clock and by
// skips. Nothing may crash or overflow, and every text must end within one advance per tag.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baselib/Log.h"
#include "baselib/Signal.h"
#include "baselib/StringConv.h"
#include "kstables/KestruneGame.h"
#include "kstables/Text.h"
#include "kstables/TextLanguage.h"
#include "kstables/ValueTags.h"
#include "platform/Clock.h"

namespace {

int64_t g_nowNs = 0;
int64_t FuzzCounter() { return g_nowNs; }

// Answers like a sound system whose speech ends at once.
class TQuietSound : public TSignalSlot {
 public:
  bool disabled = false;
  void OnSignal(const TSignal& request, TSignal& reply) override {
    reply.code = 0;
    switch (request.code) {
      case kSoundSignalIsPlaying:
      case kSoundSignalIsDisabled:
      case kSoundSignalSpeechVolume:
      case kSoundSignalAudioAvailable:
        reply.code = request.code;
        reply.values[0] = request.code == kSoundSignalIsDisabled ? disabled : 1;
        if (request.code == kSoundSignalIsPlaying) reply.values[0] = 0;
        break;
      default:
        break;
    }
  }
};

struct TFuzzGame {
  TKestruneGame game;
  TKesObjRef text = game.CreateObject(eTexts, TKesObjRef(), -1);
  TKesObjRef active = game.CreateActiveObject(eActiveTexts, text);

  TFuzzGame() {
    SetCurrentTextLanguage(game.GetGameObject().GetLink(TGameXML::GameStandardLanguage));
    const char* names[] = {"a", "Gold", "Loop", "x y"};
    const char* strings[] = {"<v=a>", "<vs=Loop><pa>", "<vs=Loop>", "<p1><pt>"};
    for (int i = 0; i < 4; ++i) {
      TKesObjRef value = game.CreateObject(eValues, TKesObjRef(), -1);
      value.SetName(TUtf8String(names[i]));
      value.SetInt(TGameXML::ValueInt, i * 1000 - 1, TWriteMode::kSilent);
      value.SetString(TGameXML::ValueString, FromUtf8(strings[i]), TWriteMode::kSilent);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (SetLogLevel(kLogError), PlatformSetCounterForTesting(&FuzzCounter), true);
  (void)quiet;
  static TFuzzGame fuzz;
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::wstring words = FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  std::wstring replaced = words;
  ReplaceValueTags(replaced, fuzz.game);

  fuzz.game.GetGameObject().SetInt(TGameXML::GameTextSpeed, static_cast<int8_t>(flags) * 7, TWriteMode::kSilent);
  fuzz.text.SetTextList(TGameXML::TextTextLanguages,
                        {TTextItem{TUtf8String(words), TUtf8String((flags & 1) ? "speech.ogg" : ""),
                                   fuzz.game.GetGameObject().GetLink(TGameXML::GameStandardLanguage).GetId().GetIndex()}},
                        TWriteMode::kSilent);
  TQuietSound sound;
  sound.disabled = (flags & 2) != 0;
  TSText running(fuzz.active, fuzz.text, (flags & 4) ? &sound : nullptr, (flags & 8) != 0);
  running.Start((flags >> 4) % 3, 0);

  // Every advance uses up one "<p" of the replaced text or ends it, and of two steps (an update
  // after a long wait, a skip) at least one advances: a text running longer repeats itself.
  size_t advances = 2;
  for (size_t at = replaced.find(L"<p"); at != std::wstring::npos; at = replaced.find(L"<p", at + 1)) ++advances;
  for (size_t step = 0; fuzz.active.GetBool(TGameXML::TextActive); ++step) {
    if (step > 2 * advances) std::abort();
    g_nowNs += 5'000'000'000LL;
    if (step % 2) running.Skip();
    else running.Update();
  }
  return 0;
}

extern "C" void KesFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* text : {"\x0cHello<p2>World", "\x09One<pa>Two<pt>Three<p500ms>Four<p>", "\x0c<v=Gold> <vs=Loop> <vi=x y>",
                           "\x08Hi<p2 World", "\x2c<pas><ps><p99999999999>end", "\x1c<vs=x y>words"}) {
    const std::string s(text);
    seeds.emplace_back(s.begin(), s.end());
  }
}
