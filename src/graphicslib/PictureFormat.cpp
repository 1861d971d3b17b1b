#include "graphicslib/PictureFormat.h"

bool TPictureFormat::ReadHeader(const uint8_t*, uint32_t, int32_t&, int32_t&) { return false; }

bool TPictureFormat::ReadImage(TPictureMEM&) { return false; }

bool TPictureFormat::Write(const std::filesystem::path&, TPictureMEM&, int32_t, int32_t, int, bool) { return false; }
