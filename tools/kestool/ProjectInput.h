// Reading the IN argument of kestool's project commands: a project file (.ked/.keb) or a game
// data container whose last entry is the project.
#pragma once

#include <filesystem>
#include <string>

class TKestruneGame;

// The name under which the player reads the project data of IN (the container's last entry, or
// the project file itself, by absolute path) and the password to read it with: the given one, or
// for a container without one the game-data password setting. False with the reason in error.
bool ResolveProjectInput(const std::string& input, const std::wstring& givenPassword, std::filesystem::path& name,
                         std::wstring& password, std::string& error);

// Reads IN into the database (a full read). False with the reason in error.
bool LoadProjectInput(TKestruneGame& database, const std::string& input, const std::wstring& givenPassword,
                      std::string& error);
