// Test fixtures for project files: a small game project with a value in every field of every
// table (every value type of the schema occurs), built the same way each time, and helpers that
// write a database in its XML and binary forms and load bytes back through the real loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TKestrune;

// Fills the game object and `perTable` new objects of every table (the savegame-only tables
// included) with deterministic values derived from seed. Paths use forward slashes only.
void FillSampleProject(TKestrune& database, int perTable, uint32_t seed);

// A few objects with a sprite, rect and point lists, a text list, an owned child and a link,
// and one savegame-only object: small enough to be changed byte by byte.
void FillSmallProject(TKestrune& database);
// Every value of every object is reached (the sum of the objects' memory sizes).
int64_t TouchEverything(TKestrune& database);

// The project XML text of the database (what a ".ked" file holds).
std::string ProjectXmlText(TKestrune& database);
// The binary form: the plain form of a savegame's game state, or the compressed disk form
// (written to a file in folder).
std::vector<uint8_t> ProjectBinaryBytes(TKestrune& database, bool savegame, const std::filesystem::path& folder);

// Writes bytes to a file in folder and loads it with TKestrune::Load (kind 0 project, 1 savegame).
bool LoadProjectBytes(TKestrune& database, const std::filesystem::path& folder, const std::string& bytes, int kind,
                      int mode);
bool LoadProjectBytes(TKestrune& database, const std::filesystem::path& folder, const std::vector<uint8_t>& bytes,
                      int kind, int mode);
