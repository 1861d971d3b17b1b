// The particle file: the settings of one particle emitter (an object of table Particles) as
// little-endian 32-bit words, written always as version 6 and read from any version 0 to 6. Only
// the project database is touched, never a running particle system. The reader checks every word
// against the bytes it has: a truncated or damaged file is refused and changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TKesObjRef;

// The file's contents, decoded.
struct TParticleFileData {
  struct TCurve {
    float samples[100] = {};
    int32_t flags[100] = {};
  };
  int32_t version = 0;
  uint32_t head[28] = {};   // words 1 to 28 as stored (ints and floats, see ParticleFile.cpp)
  TCurve colourCurves[4];   // words 29 to 828
  uint32_t force[8] = {};   // words 829 to 836 as stored
  TCurve sizeCurve;         // words 837 to 1036
  std::u16string texture;   // from version 2
  int32_t activeStages = 1;  // from version 3
  TCurve tilesCurve;         // from version 4
  int32_t maxTile = 0;       // from version 5
  float cameraZ = 0.0f, cameraZoom = 0.0f;  // from version 6
};

constexpr int kParticleFileVersion = 6;
constexpr size_t kParticleFileMaxBytes = 1048576;

// The version-6 bytes of a Particles object; false when they would not fit in 1 MiB.
bool EncodeParticleFile(const TKesObjRef& particle, std::vector<uint8_t>& out);
// Decodes bytes of any version 0 to 6; false for another version or bytes that end before the
// version's layout (or inside the texture path).
bool DecodeParticleFile(const uint8_t* bytes, size_t size, TParticleFileData& out);
// Sets the fields that the data's version carries on a Particles object (with change notification).
void ApplyParticleFile(const TParticleFileData& data, TKesObjRef& particle);

// Writes the object's settings to the file (name in UTF-8); false when it could not be written.
bool ExportParticleFile(const std::string& fileName, const TKesObjRef& particle);
// Reads a particle file into the object; false when the file cannot be opened or is refused
// (then nothing changes).
bool ImportParticleFile(const std::string& fileName, TKesObjRef& particle);
