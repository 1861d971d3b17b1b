// Script texts from arbitrary bytes: the excerpt that the log may show of a script (string
// literals blanked out, cut short) and the sprite value's Lua text form read back in its bare,
// instruction-limited state. Nothing may crash or hang; blanking out is idempotent and the
// excerpt never exceeds 120 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/Sprite.h"
#include "kscommon/scripting/kesLua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (SetLogLevel(kLogError), true);
  (void)quiet;
  const std::wstring text = FromUtf8(std::string(reinterpret_cast<const char*>(data), size));

  const std::wstring redacted = RedactScriptText(text);
  if (RedactScriptText(redacted) != redacted) std::abort();
  if (ShortenScriptText(redacted).size() > 120) std::abort();

  TSprite sprite;
  sprite.SetPath("keep.png");
  if (!sprite.FromLuaText(text) && !sprite.GetPath().IsEqual("keep.png")) std::abort();
  TSprite wrapped;
  wrapped.FromLuaText(L"{path='" + text + L"', position={x=1,y=2}}");
  return 0;
}
