// A stand-in for FFmpeg's resampling library, built by the test suite as libkes-swresample.so: it
// exports the five functions the player looks up, makes and frees a context of its own and fails
// the step that KES_SWR_STANDIN_FAIL names: "convert" (swr_convert answers an error) or
// "outsamples" (swr_get_out_samples answers an error). Otherwise it converts nothing.
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libswresample/swresample.h>
}

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kInvalid = -22;  // AVERROR(EINVAL)

bool Fails(const char* step) {
  const char* value = std::getenv("KES_SWR_STANDIN_FAIL");
  return value && std::strcmp(value, step) == 0;
}

}  // namespace

STANDIN_EXPORT int swr_alloc_set_opts2(SwrContext** context, AVChannelLayout*, enum AVSampleFormat, int,
                                       AVChannelLayout*, enum AVSampleFormat, int, int, void*) {
  *context = static_cast<SwrContext*>(std::malloc(1));
  return *context ? 0 : kInvalid;
}

STANDIN_EXPORT int swr_init(SwrContext*) { return 0; }

STANDIN_EXPORT void swr_free(SwrContext** context) {
  if (!context) return;
  std::free(*context);
  *context = nullptr;
}

STANDIN_EXPORT int swr_get_out_samples(SwrContext*, int inSamples) {
  return Fails("outsamples") ? kInvalid : inSamples * 2 + 16;
}

STANDIN_EXPORT int swr_convert(SwrContext*, uint8_t**, int, const uint8_t**, int) {
  return Fails("convert") ? kInvalid : 0;
}
