/*
 * Copies a prepared picture's buffer geometry, byte layout and transparency settings; without
 * pixel memory the width and height stay zero, so no row lies inside the target.
 */
#include "graphicslib/PixelTarget.h"

#include "graphicslib/PictureMEM.h"

TPixelTarget PixelTargetOf(const TPictureMEM& picture) {
  TPixelTarget t;
  t.pixels = picture.GetPixels();
  t.width = t.pixels ? picture.GetBufferWidth() : 0;
  t.height = t.pixels ? picture.GetBufferHeight() : 0;
  t.pitch = picture.GetPitch();
  t.bytesPerPixel = picture.GetBytesPerPixel();
  t.bottomUp = picture.IsBottomUp() != 0;
  t.rgbOrder = picture.IsRGBOrder() != 0;
  t.transparency = picture.GetTransparency();
  t.keyColor = picture.GetTransparencyColor();
  return t;
}
