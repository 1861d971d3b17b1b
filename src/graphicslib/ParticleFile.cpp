/*
 * Converts a particle emitter object to and from a file of little-endian 32-bit words whose first
 * word is a format version. EncodeParticleFile writes the newest layout. DecodeParticleFile reads
 * into TParticleFileData only the parts that the file's version holds, and ApplyParticleFile
 * writes them into the object, filling later parts with defaults. The word tables are shared by
 * encoding and applying, so each position stays paired with its field both ways. An import changes
 * the object only once the whole file has decoded.
 */
#include "graphicslib/ParticleFile.h"

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "baselib/Log.h"
#include "baselib/StringConv.h"
#include "datastruct/KesObjRef.h"
#include "kstables/GameIds.h"

namespace {

using G = TGameXML;

// How a word is stored and which field it belongs to. Kind 2: an int field that the file carries
// as a float (the force rotations).
struct TWordField {
  TFieldId field;
  int kind;  // 0 int, 1 float, 2 int field as float
};

// Words 1 to 28. The emitter position words are ParticlePosX and ParticlePosY both ways, so that a
// file round-trips.
const TWordField kHeadWords[28] = {
    {G::ParticleMaterialMode, 0}, {G::ParticleTilesX, 0},         {G::ParticleTilesY, 0},
    {G::ParticleType, 0},         {G::ParticlePosX, 0},           {G::ParticlePosY, 0},
    {G::ParticleRotationX, 0},    {G::ParticleRotationZ, 0},      {G::ParticleEmitterType, 0},
    {G::ParticlePhiX, 0},         {G::ParticlePhiY, 0},           {G::ParticleEmitterSizeX, 0},
    {G::ParticleEmitterSizeY, 0}, {G::ParticleEmitterSizeZ, 0},   {G::ParticleMaxParticles, 0},
    {G::ParticlePerTime, 1},      {G::ParticleMinSize, 1},        {G::ParticleMaxSize, 1},
    {G::ParticleMinVelocity, 1},  {G::ParticleMaxVelocity, 1},    {G::ParticleMinLife, 0},
    {G::ParticleMaxLife, 0},      {G::ParticleMinColor, 0},       {G::ParticleMaxColor, 0},
    {G::ParticleBlendColor0, 0},  {G::ParticleBlendColor1, 0},    {G::ParticleBlendColor2, 0},
    {G::ParticleBlendColor3, 0},
};

// Words 829 to 836.
const TWordField kForceWords[8] = {
    {G::ParticleForceType, 0}, {G::ParticleForceStrength, 1}, {G::ParticleForceRotationX, 2},
    {G::ParticleForceRotationZ, 2}, {G::ParticleForceXPos, 1}, {G::ParticleForceYPos, 1},
    {G::ParticleForceZPos, 1}, {G::ParticleForceBlend, 1},
};

// A curve is 100 samples, each a float word followed by its flag word, so one curve takes 200
// words and the four colour curves fill words 29 to 828.
struct TCurveFields {
  TFieldId samples;
  TFieldId flags;
};
const TCurveFields kColourCurves[4] = {
    {G::ParticleBlendColorCurve0, G::ParticleColorControlPoints0},
    {G::ParticleBlendColorCurve1, G::ParticleColorControlPoints1},
    {G::ParticleBlendColorCurve2, G::ParticleColorControlPoints2},
    {G::ParticleBlendColorCurve3, G::ParticleColorControlPoints3},
};
const TCurveFields kSizeCurve = {G::ParticleBlendSizeCurve, G::ParticleSizeControlPoints};
const TCurveFields kTilesCurve = {G::ParticleBlendTilesCurve, G::ParticleBlendTilesControlPoints};

class TWordWriter {
 public:
  explicit TWordWriter(std::vector<uint8_t>& out) : m_out(out) {}
  void Int(int32_t v) { Word(static_cast<uint32_t>(v)); }
  void Float(float v) { Word(std::bit_cast<uint32_t>(v)); }
  void Word(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Writes half a word; EncodeParticleFile pads to a whole word after the terminator.
  void Bytes16(char16_t c) {
    m_out.push_back(static_cast<uint8_t>(c & 0xFF));
    m_out.push_back(static_cast<uint8_t>(c >> 8));
  }

 private:
  std::vector<uint8_t>& m_out;
};

// Reads words while they lie inside the buffer; once a read would pass its end, every later
// read fails too.
class TWordReader {
 public:
  TWordReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
  bool Word(uint32_t& v) {
    // m_ok is never set back to true, so Ok reports a failure anywhere in a sequence of reads
    // whose own results were ignored.
    if (m_size - m_pos < 4 || m_pos > m_size) return m_ok = false;
    v = static_cast<uint32_t>(m_bytes[m_pos]) | static_cast<uint32_t>(m_bytes[m_pos + 1]) << 8 |
        static_cast<uint32_t>(m_bytes[m_pos + 2]) << 16 | static_cast<uint32_t>(m_bytes[m_pos + 3]) << 24;
    m_pos += 4;
    return true;
  }
  bool Int(int32_t& v) {
    uint32_t w = 0;
    if (!Word(w)) return false;
    v = static_cast<int32_t>(w);
    return true;
  }
  bool Float(float& v) {
    uint32_t w = 0;
    if (!Word(w)) return false;
    v = std::bit_cast<float>(w);
    return true;
  }
  bool Curve(TParticleFileData::TCurve& c) {
    for (int i = 0; i < 100; ++i)
      if (!Float(c.samples[i]) || !Int(c.flags[i])) return false;
    return true;
  }
  // UTF-16LE characters up to a 0 character, then the padding to whole words: (2 L + 5) / 4 words.
  bool Text(std::u16string& out) {
    out.clear();
    size_t p = m_pos;
    for (;;) {
      if (p > m_size || m_size - p < 2) return m_ok = false;
      const char16_t c = static_cast<char16_t>(m_bytes[p] | m_bytes[p + 1] << 8);
      p += 2;
      if (c == 0) break;
      out.push_back(c);
    }
    // The terminator counts as a character and the bytes round up to whole words. Two characters
    // give 6 bytes and (4 + 5) / 4 = 2 words; an empty text gives 1 word.
    const size_t words = (2 * out.size() + 5) / 4;
    // The padding must lie inside the buffer too, not just the terminator.
    if (m_size - m_pos < words * 4) return m_ok = false;
    m_pos += words * 4;
    return true;
  }
  bool Ok() const { return m_ok; }

 private:
  const uint8_t* m_bytes;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

void WriteCurve(TWordWriter& w, const TKesObjRef& particle, const TCurveFields& fields, float fallback) {
  TFloatVector samples;
  TIntVector flags;
  particle.GetFloatList(fields.samples, samples);
  // A list of any other length, a missing one included, becomes a flat curve of the fallback value
  // with flags on the first and last sample. A flags list shorter than 100 is padded with 0.
  if (samples.size() == 100) {
    particle.GetIntList(fields.flags, flags);
    for (size_t i = 0; i < 100; ++i) {
      w.Float(samples[i]);
      w.Int(i < flags.size() ? flags[i] : 0);
    }
  } else {
    for (int i = 0; i < 100; ++i) {
      w.Float(fallback);
      w.Int(i == 0 || i == 99 ? 1 : 0);
    }
  }
}

void ApplyCurve(TKesObjRef& particle, const TCurveFields& fields, const TParticleFileData::TCurve& curve) {
  particle.SetFloatList(fields.samples, TFloatVector(std::begin(curve.samples), std::end(curve.samples)),
                        TWriteMode::kNotifyOnChange);
  particle.SetIntList(fields.flags, TIntVector(std::begin(curve.flags), std::end(curve.flags)),
                      TWriteMode::kNotifyOnChange);
}

// A float of the file for an int field: rounded, held inside the int range (NaN gives 0).
int FloatToIntField(float v) {
  // The negated comparison is true only for NaN. Values at or past the thresholds saturate, so
  // lround sees only values that fit an int; it rounds halves away from zero, 2.5 to 3.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(std::lround(v));
}

}  // namespace

bool EncodeParticleFile(const TKesObjRef& particle, std::vector<uint8_t>& out) {
  out.clear();
  TWordWriter w(out);
  w.Int(kParticleFileVersion);
  for (const TWordField& f : kHeadWords) {
    if (f.kind == 1) w.Float(particle.GetFloat(f.field));
    else w.Int(particle.GetInt(f.field));
  }
  for (const TCurveFields& c : kColourCurves) WriteCurve(w, particle, c, 0.0f);
  // The force rotations, held as ints, go out as floats and come back through FloatToIntField on
  // apply.
  for (const TWordField& f : kForceWords) {
    if (f.kind == 0) w.Int(particle.GetInt(f.field));
    else if (f.kind == 1) w.Float(particle.GetFloat(f.field));
    else w.Float(static_cast<float>(particle.GetInt(f.field)));
  }
  WriteCurve(w, particle, kSizeCurve, 1.0f);
  // The name goes out as UTF-16 with a 0 terminator and zero padding to a word. Two units take 6
  // bytes plus 2 of padding, the layout TWordReader::Text expects.
  const std::u16string texture = ToUtf16(particle.GetRawString(G::ParticleTexture).GetString());
  for (char16_t c : texture) w.Bytes16(c);
  w.Bytes16(0);
  while (out.size() % 4 != 0) out.push_back(0);
  w.Int(particle.GetInt(G::ParticleActiveStages));
  WriteCurve(w, particle, kTilesCurve, 1.0f);
  w.Int(particle.GetInt(G::ParticleBlendMaxTile));
  // The camera belongs to the emitter's container; an emitter outside one gets the container
  // defaults.
  const TKesObjRef owner = particle.GetParent();
  const bool inContainer = !owner.IsInvalid() && owner.GetId().GetTable() == eParticleContainers;
  w.Float(inContainer ? owner.GetFloat(G::ParticleContainerCameraZPosition) : -3.0f);
  w.Float(inContainer ? owner.GetFloat(G::ParticleContainerCameraZoom) : 0.6666667f);
  // The bytes stay in out even when the result is false. Only the texture name's length changes
  // the size.
  return out.size() <= kParticleFileMaxBytes;
}

bool DecodeParticleFile(const uint8_t* bytes, size_t size, TParticleFileData& out) {
  if (!bytes) return false;
  TWordReader r(bytes, size);
  // The result is reset first, so parts that a short or old file lacks keep their defaults.
  out = TParticleFileData();
  // A version above kParticleFileVersion is rejected. Version 0 holds nothing after this word and
  // decodes as valid.
  if (!r.Int(out.version) || out.version < 0 || out.version > kParticleFileVersion) return false;
  if (out.version >= 1) {
    // The single reads go unchecked here; the final Ok reports whether any of them ran past the
    // end.
    for (uint32_t& word : out.head) r.Word(word);
    for (TParticleFileData::TCurve& c : out.colourCurves) r.Curve(c);
    for (uint32_t& word : out.force) r.Word(word);
    r.Curve(out.sizeCurve);
  }
  if (out.version >= 2) r.Text(out.texture);
  if (out.version >= 3) r.Int(out.activeStages);
  if (out.version >= 4) r.Curve(out.tilesCurve);
  if (out.version >= 5) r.Int(out.maxTile);
  if (out.version >= 6) {
    r.Float(out.cameraZ);
    r.Float(out.cameraZoom);
  }
  return r.Ok();
}

void ApplyParticleFile(const TParticleFileData& data, TKesObjRef& particle) {
  // A version 0 file leaves the head, colour, force and size fields as they were, while texture,
  // stages and tiles below are still reset.
  if (data.version >= 1) {
    for (int i = 0; i < 28; ++i) {
      const TWordField& f = kHeadWords[i];
      if (f.kind == 1) particle.SetFloat(f.field, std::bit_cast<float>(data.head[i]), TWriteMode::kNotifyOnChange);
      else particle.SetInt(f.field, static_cast<int32_t>(data.head[i]), TWriteMode::kNotifyOnChange);
    }
    for (int k = 0; k < 4; ++k) ApplyCurve(particle, kColourCurves[k], data.colourCurves[k]);
    for (int i = 0; i < 8; ++i) {
      const TWordField& f = kForceWords[i];
      if (f.kind == 0) particle.SetInt(f.field, static_cast<int32_t>(data.force[i]), TWriteMode::kNotifyOnChange);
      else if (f.kind == 1)
        particle.SetFloat(f.field, std::bit_cast<float>(data.force[i]), TWriteMode::kNotifyOnChange);
      else particle.SetInt(f.field, FloatToIntField(std::bit_cast<float>(data.force[i])), TWriteMode::kNotifyOnChange);
    }
    ApplyCurve(particle, kSizeCurve, data.sizeCurve);
  }
  // Before version 2 the texture is cleared to an empty path; before version 3 there is one active
  // stage.
  if (data.version < 2) particle.SetPath(G::ParticleTexture, std::filesystem::path(), TWriteMode::kNotifyOnChange);
  else particle.SetRawString(G::ParticleTexture, TUtf8String(FromUtf16(data.texture)), TWriteMode::kNotifyOnChange);
  particle.SetInt(G::ParticleActiveStages, data.version < 3 ? 1 : data.activeStages, TWriteMode::kNotifyOnChange);
  // Before version 4 the tiles curve becomes a default-constructed TCurve with its first and last
  // flags set to 1.
  if (data.version < 4) {
    TParticleFileData::TCurve flat;
    flat.flags[0] = flat.flags[99] = 1;
    ApplyCurve(particle, kTilesCurve, flat);
  } else {
    ApplyCurve(particle, kTilesCurve, data.tilesCurve);
  }
  if (data.version >= 5) particle.SetInt(G::ParticleBlendMaxTile, data.maxTile, TWriteMode::kNotifyOnChange);
  // The camera words (version 6) are settings of the container, which an emitter's file does not
  // change: they are read and left.
}

bool ExportParticleFile(const std::string& fileName, const TKesObjRef& particle) {
  std::vector<uint8_t> bytes;
  // Encoding comes before the file is opened, so a failure leaves an existing file untouched.
  if (!EncodeParticleFile(particle, bytes)) {
    KES_LOG_WARNING("Particle file \"%s\": the settings do not fit in a particle file", fileName);
    return false;
  }
  std::ofstream file(std::filesystem::path(fileName), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

bool ImportParticleFile(const std::string& fileName, TKesObjRef& particle) {
  std::ifstream file(std::filesystem::path(fileName), std::ios::binary);
  if (!file) return false;
  // At most kParticleFileMaxBytes are read. A longer file is cut to that length, and gcount gives
  // the real count for a shorter one.
  std::vector<uint8_t> bytes(kParticleFileMaxBytes);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(file.gcount());
  TParticleFileData data;
  if (!DecodeParticleFile(bytes.data(), got, data)) {
    KES_LOG_WARNING("Particle file \"%s\" is damaged or truncated (%d bytes); nothing was read", fileName,
                    static_cast<int>(got));
    return false;
  }
  // Reached only after a successful decode, so a damaged file never changes the object.
  ApplyParticleFile(data, particle);
  return true;
}
