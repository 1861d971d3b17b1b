// The particle file: writing version 6, reading every version, the round trip of a Particles
// object, the texture path's word count, and damaged or truncated files.
#include "graphicslib/ParticleFile.h"

#include <gtest/gtest.h>

#include <bit>

#include "kstables/GameIds.h"
#include "kstables/KestruneGame.h"
#include "tests/support/TestUtil.h"

namespace {

using G = TGameXML;

// Words of a version-6 file besides the texture path.
constexpr size_t kFixedWords = 1 + 28 + 800 + 8 + 200 + 1 + 200 + 1 + 2;

// Reads a little-endian 32-bit word; the top byte is widened to uint32_t before the 24-bit shift,
// since a byte promoted to int and shifted into the sign bit would overflow.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t word) {
  const size_t i = word * 4;
  return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
}
// Writes v little-endian into the given word, used here to overwrite the version word of a
// cut-down or damaged file.
void SetWordAt(std::vector<uint8_t>& b, size_t word, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[word * 4 + k] = static_cast<uint8_t>(v >> (8 * k));
}

// Gives 100 samples rising from start in steps of 0.01, so Ramp(10.0f)[50] is 10.5; 100 is the
// curve length the file keeps, as the wrong-length test shows.
TFloatVector Ramp(float start) {
  TFloatVector v(100);
  for (int i = 0; i < 100; ++i) v[i] = start + static_cast<float>(i) / 100.0f;
  return v;
}

class ParticleFileTest : public ::testing::Test {
 protected:
  TKestruneGame game;
  TKesObjRef root = game.GetGameObject();
  // gtest builds a new fixture for each test, so every test starts with its own game, container
  // and temporary folder.
  TKesObjRef container = game.CreateObject(eParticleContainers, root, G::GameParticleContainerLinks);
  TTempDir dir;

  TKesObjRef NewParticle() { return game.CreateObject(eParticles, container, G::ParticleContainerParticles); }

  // A Particles object with a value of its own in every field the file carries.
  TKesObjRef Filled() {
    TKesObjRef p = NewParticle();
    // The ints get 21, 28, 35 and onwards in list order, so PosX, the fifth, holds 49, and a word
    // read from the wrong place shows up as a mismatch.
    int n = 3;
    for (TFieldId f : {G::ParticleMaterialMode, G::ParticleTilesX, G::ParticleTilesY, G::ParticleType, G::ParticlePosX,
                       G::ParticlePosY, G::ParticleRotationX, G::ParticleRotationZ, G::ParticleEmitterType,
                       G::ParticlePhiX, G::ParticlePhiY, G::ParticleEmitterSizeX, G::ParticleEmitterSizeY,
                       G::ParticleEmitterSizeZ, G::ParticleMaxParticles, G::ParticleMinLife, G::ParticleMaxLife,
                       G::ParticleMinColor, G::ParticleMaxColor, G::ParticleBlendColor0, G::ParticleBlendColor1,
                       G::ParticleBlendColor2, G::ParticleBlendColor3, G::ParticleForceType, G::ParticleForceRotationX,
                       G::ParticleForceRotationZ, G::ParticleActiveStages, G::ParticleBlendMaxTile})
      EXPECT_TRUE(p.SetInt(f, n++ * 7, TWriteMode::kNotifyOnChange)) << f;
    // The floats step by 1.5 from 0.25, all exact in binary, so the bit-pattern comparison in
    // Snapshot holds after a round trip.
    float x = 0.25f;
    for (TFieldId f : {G::ParticlePerTime, G::ParticleMinSize, G::ParticleMaxSize, G::ParticleMinVelocity,
                       G::ParticleMaxVelocity, G::ParticleForceStrength, G::ParticleForceXPos, G::ParticleForceYPos,
                       G::ParticleForceZPos, G::ParticleForceBlend}) {
      EXPECT_TRUE(p.SetFloat(f, x, TWriteMode::kNotifyOnChange)) << f;
      x += 1.5f;
    }
    // The six curves start at 0, 2, 4 and onwards, so the tiles curve, the sixth, is Ramp(10.0f),
    // which the older-versions test expects.
    float start = 0.0f;
    for (TFieldId f : {G::ParticleBlendColorCurve0, G::ParticleBlendColorCurve1, G::ParticleBlendColorCurve2,
                       G::ParticleBlendColorCurve3, G::ParticleBlendSizeCurve, G::ParticleBlendTilesCurve}) {
      EXPECT_TRUE(p.SetFloatList(f, Ramp(start), TWriteMode::kNotifyOnChange));
      start += 2.0f;
    }
    // Flags are set at samples 0, 40 and 99; control points 1 and 2 are left at their defaults.
    TIntVector flags(100, 0);
    flags[0] = flags[40] = flags[99] = 1;
    for (TFieldId f : {G::ParticleColorControlPoints0, G::ParticleColorControlPoints3, G::ParticleSizeControlPoints,
                       G::ParticleBlendTilesControlPoints})
      p.SetIntList(f, flags, TWriteMode::kNotifyOnChange);
    // The non-ASCII character checks that the path's text survives the round trip.
    p.SetPath(G::ParticleTexture, std::filesystem::path("particles/sp\u00e4rk.png"), TWriteMode::kNotifyOnChange);
    return p;
  }

  // EXPECT is used rather than ASSERT because gtest's ASSERT macros work only in functions
  // returning void.
  std::vector<uint8_t> Encode(const TKesObjRef& p) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(EncodeParticleFile(p, bytes));
    return bytes;
  }
  // ImportParticleFile takes a file name, so the bytes are written to a file first; the import's
  // result is handed back for the caller to check.
  bool Import(const std::vector<uint8_t>& bytes, TKesObjRef& p) {
    const std::string name = dir.File("in.kpf");
    EXPECT_TRUE(WriteAllBytes(name, bytes));
    return ImportParticleFile(name, p);
  }
};

// Every field's value as text, for comparing two objects.
std::vector<std::string> Snapshot(const TKesObjRef& p) {
  std::vector<std::string> out;
  // Walks the id range of the Particles table and turns each field into "id:value" text, so that
  // two objects compare as lists of strings.
  for (TFieldId f = G::ParticleTexture; f <= G::ParticleBlendTilesControlPoints; ++f) {
    // Older fields and those of other tables in the id range.
    if (f == G::ParticleXPos || f == G::ParticleYPos || f == G::ParticleEmitterWidth || f == G::ParticleEmitterHeight ||
        f == G::ParticleEmitterDepth || (f >= G::GameParticleLinks && f <= G::ParticleContainerLeadTime))
      continue;
    std::string v = std::to_string(f) + ":";
    switch (p.GetFieldType(f)) {
      case t_int: v += std::to_string(p.GetInt(f)); break;
      // Floats are taken by their bit pattern, so the comparison is exact and even a NaN compares
      // equal to itself.
      case t_float: v += std::to_string(std::bit_cast<uint32_t>(p.GetFloat(f))); break;
      case t_path: v += p.GetPath(f).string(); break;
      case t_floats: {
        TFloatVector l;
        p.GetFloatList(f, l);
        for (float x : l) v += std::to_string(x) + ",";
        break;
      }
      case t_ints: {
        TIntVector l;
        p.GetIntList(f, l);
        for (int x : l) v += std::to_string(x) + ",";
        break;
      }
      // Field types not handled above are left out of the snapshot.
      default: continue;
    }
    out.push_back(v);
  }
  for (TFieldId f : {G::ParticlePosX, G::ParticlePosY, G::ParticleEmitterSizeX, G::ParticleEmitterSizeY,
                     G::ParticleEmitterSizeZ})
    out.push_back(std::to_string(f) + ":" + std::to_string(p.GetInt(f)));
  return out;
}

}  // namespace

TEST_F(ParticleFileTest, ExportedFileReadsBackIntoTheSameSettings) {
  TKesObjRef a = Filled();
  const std::string name = dir.File("spark.kpf");
  ASSERT_TRUE(ExportParticleFile(name, a));
  const std::vector<uint8_t> bytes = ReadAllBytes(name);
  // Word 0 is the version, and word 5 is PosX, the fifth of the 28 int words that follow it.
  EXPECT_EQ(WordAt(bytes, 0), 6u);
  EXPECT_EQ(WordAt(bytes, 5), static_cast<uint32_t>(a.GetInt(G::ParticlePosX)));
  // Word 831 (1 + 28 + 800 + 2) is ForceRotationX, an int field that the file holds as a float.
  EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, 831)), static_cast<float>(a.GetInt(G::ParticleForceRotationX)));
  EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, 29 + 2 * 10)), Ramp(0.0f)[10]);  // colour curve 0, sample 10
  EXPECT_EQ(WordAt(bytes, 29 + 2 * 40 + 1), 1u);                                // and its flag 40

  // The import target is a fresh object, so every compared value has to come from the file.
  TKesObjRef b = NewParticle();
  ASSERT_TRUE(ImportParticleFile(name, b));
  // Control points 1 and 2 were the schema's defaults on both objects.
  EXPECT_EQ(Snapshot(b), Snapshot(a));
  EXPECT_EQ(b.GetInt(G::ParticlePosY), a.GetInt(G::ParticlePosY));
  EXPECT_EQ(b.GetInt(G::ParticleForceRotationZ), a.GetInt(G::ParticleForceRotationZ));
}

TEST_F(ParticleFileTest, TexturePathTakesWholeWords) {
  struct Case {
    const char* path;
    size_t words;
  } cases[] = {{"", 1}, {"a", 1}, {"abc", 2}, {"abcd", 3}, {"abcde", 3}, {"abcdef", 4}};
  // The path takes 2 bytes a character plus a 2-byte 0, rounded up to whole words: "abcd" needs 10
  // bytes, so 3 words, and an empty path still needs 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TKesObjRef p = NewParticle();
    p.SetPath(G::ParticleTexture, std::filesystem::path(c.path), TWriteMode::kNotifyOnChange);
    const std::vector<uint8_t> bytes = Encode(p);
    EXPECT_EQ(bytes.size(), (kFixedWords + c.words) * 4);
    // The word after the path is ParticleActiveStages.
    EXPECT_EQ(WordAt(bytes, 1037 + c.words), static_cast<uint32_t>(p.GetInt(G::ParticleActiveStages)));
    TKesObjRef q = NewParticle();
    ASSERT_TRUE(Import(bytes, q));
    EXPECT_EQ(q.GetPath(G::ParticleTexture).string(), c.path);
  }
}

TEST_F(ParticleFileTest, CurvesOfTheWrongLengthAreWrittenAsDefaults) {
  TKesObjRef p = NewParticle();
  p.SetFloatList(G::ParticleBlendColorCurve2, TFloatVector(99, 0.5f), TWriteMode::kNotifyOnChange);
  p.SetFloatList(G::ParticleBlendSizeCurve, TFloatVector(101, 0.5f), TWriteMode::kNotifyOnChange);
  p.SetFloatList(G::ParticleBlendTilesCurve, Ramp(0.0f), TWriteMode::kNotifyOnChange);
  p.SetIntList(G::ParticleBlendTilesControlPoints, TIntVector(3, 1),
               TWriteMode::kNotifyOnChange);  // too short: the rest 0
  const std::vector<uint8_t> bytes = Encode(p);
  // Colour curve 2 begins 400 words after curve 0 at 29, and the size curve at 837, after the 8
  // words that follow the colour curves. The tiles curve comes after the one-word empty path and
  // the ActiveStages word.
  const size_t colour2 = 29 + 400, size = 837, tiles = 1037 + 1 + 1;
  // The 99-sample colour curve comes out as 0s and the 101-sample size curve as 1s, both flagged
  // only at the ends. The correct tiles curve is written as set, with only the first of its three
  // flags inside the checked samples.
  for (int i : {0, 50, 99}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, colour2 + 2 * i)), 0.0f);
    EXPECT_EQ(WordAt(bytes, colour2 + 2 * i + 1), i == 0 || i == 99 ? 1u : 0u);
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, size + 2 * i)), 1.0f);
    EXPECT_EQ(WordAt(bytes, size + 2 * i + 1), i == 0 || i == 99 ? 1u : 0u);
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, tiles + 2 * i)), Ramp(0.0f)[i]);
    EXPECT_EQ(WordAt(bytes, tiles + 2 * i + 1), i == 0 ? 1u : 0u);
  }
}

TEST_F(ParticleFileTest, OlderVersionsSetDefaultsForWhatTheyLack) {
  TKesObjRef source = Filled();
  const std::vector<uint8_t> full = Encode(source);
  // These are the words of the texture path: 2 bytes a character plus a 2-byte 0, rounded up to
  // whole words.
  const size_t textWords = (2 * source.GetRawString(G::ParticleTexture).GetString().size() + 5) / 4;
  // Bytes of each version: the version-6 layout cut after the version's last section.
  const size_t lengths[7] = {1, 1037, 1037 + textWords, 1038 + textWords, 1238 + textWords, 1239 + textWords,
                             1241 + textWords};
  ASSERT_EQ(full.size(), lengths[6] * 4);
  for (int version = 0; version <= 6; ++version) {
    SCOPED_TRACE(version);
    // Keeps the first lengths[version] words and relabels them with the older version, so the
    // reader parses that version's layout.
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<long>(lengths[version] * 4));
    SetWordAt(bytes, 0, static_cast<uint32_t>(version));
    TKesObjRef target = Filled();
    // MaterialMode and BlendMaxTile are set beforehand to the values expected when the file lacks
    // them.
    target.SetInt(G::ParticleBlendMaxTile, -1, TWriteMode::kNotifyOnChange);
    target.SetInt(G::ParticleMaterialMode, 1, TWriteMode::kNotifyOnChange);
    // This 0.75 curve is expected back as 0 below version 4, and Filled's ActiveStages as 1 below
    // version 3, so a section the file lacks is reset to defaults rather than left as it was.
    target.SetFloatList(G::ParticleBlendTilesCurve, TFloatVector(100, 0.75f), TWriteMode::kNotifyOnChange);
    ASSERT_TRUE(Import(bytes, target));
    EXPECT_EQ(target.GetInt(G::ParticleMaterialMode), version >= 1 ? source.GetInt(G::ParticleMaterialMode) : 1);
    EXPECT_EQ(target.GetPath(G::ParticleTexture).empty(), version < 2);
    EXPECT_EQ(target.GetInt(G::ParticleActiveStages), version >= 3 ? source.GetInt(G::ParticleActiveStages) : 1);
    TFloatVector tiles;
    TIntVector flags;
    target.GetFloatList(G::ParticleBlendTilesCurve, tiles);
    target.GetIntList(G::ParticleBlendTilesControlPoints, flags);
    ASSERT_EQ(tiles.size(), 100u);
    ASSERT_EQ(flags.size(), 100u);
    EXPECT_EQ(tiles[50], version >= 4 ? Ramp(10.0f)[50] : 0.0f);
    // Default control points are flagged only at the two ends, as in the wrong-length test.
    if (version < 4) {
      EXPECT_EQ(flags[0], 1);
      EXPECT_EQ(flags[40], 0);
      EXPECT_EQ(flags[99], 1);
    }
    EXPECT_EQ(target.GetInt(G::ParticleBlendMaxTile), version >= 5 ? source.GetInt(G::ParticleBlendMaxTile) : -1);
  }
}

TEST_F(ParticleFileTest, DamagedAndTruncatedFilesAreRefused) {
  const std::vector<uint8_t> full = Encode(Filled());
  TKesObjRef target = Filled();
  target.SetInt(G::ParticleMaterialMode, 2, TWriteMode::kNotifyOnChange);
  const std::vector<std::string> before = Snapshot(target);

  std::vector<std::vector<uint8_t>> bad;
  // The cuts fall inside the version word, inside the first section, at that section's end with no
  // path, inside the path, and short of version 6's last word or byte.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{4} + 1, size_t{100}, size_t{1037 * 4 - 1}, size_t{1037 * 4},
                     size_t{1037 * 4 + 3}, full.size() - 4, full.size() - 1})
    bad.emplace_back(full.begin(), full.begin() + static_cast<long>(cut));
  // These versions are all above 6, including 0x80000000, which is negative when read as a signed
  // 32-bit value.
  for (uint32_t version : {7u, 0xFFFFFFFFu, 0x80000000u}) {
    bad.push_back(full);
    SetWordAt(bad.back(), 0, version);
  }
  // A texture path without its 0 character up to the end of the bytes.
  std::vector<uint8_t> noEnd(1037 * 4, 0);
  // A version-2 header leads the reader on to the path, and the 40 two-byte 'x' characters then
  // run to the end of the bytes.
  SetWordAt(noEnd, 0, 2);
  for (int i = 0; i < 40; ++i) noEnd.push_back('x'), noEnd.push_back(0);
  bad.push_back(noEnd);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    TParticleFileData data;
    // Each case must be refused both by the decoder working on raw bytes and by the file import.
    EXPECT_FALSE(DecodeParticleFile(bad[i].data(), bad[i].size(), data));
    EXPECT_FALSE(Import(bad[i], target));
  }
  // No failed import changed the target, including the MaterialMode of 2 set only on it.
  EXPECT_EQ(Snapshot(target), before);

  EXPECT_FALSE(ImportParticleFile(dir.File("missing.kpf"), target));
  // Export reports failure when the target folder does not exist.
  EXPECT_FALSE(ExportParticleFile(dir.File("no/such/folder/x.kpf"), target));
  // Longer than its layout: the rest is not read.
  std::vector<uint8_t> longer = full;
  longer.resize(full.size() + 4096, 0xEE);
  EXPECT_TRUE(Import(longer, target));
}
