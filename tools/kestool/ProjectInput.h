// Reading the IN argument of kestool's project commands: a project file (.ked/.keb) or a game
// data container whose last entry is the project.
#pragma once

#include <string>

class TKestruneGame;

// Reads IN into the database (a full read). An empty password means the game-data password
// setting for a container. False with the reason in error.
bool LoadProjectInput(TKestruneGame& database, const std::string& input, const std::wstring& password,
                      std::string& error);
