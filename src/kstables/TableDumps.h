// The developer console's listings of the running game's scenes, conditions, characters and
// values. Each appends its lines to the console's output list; they read the database only.
// Objects are listed by stored name (equal names in table order) with the index of their id.
#pragma once

#include <string>
#include <vector>

class TKestrune;

void DumpScenes(std::vector<std::wstring>& output, const TKestrune& database);
void DumpConditions(std::vector<std::wstring>& output, const TKestrune& database);
void DumpCharacters(std::vector<std::wstring>& output, const TKestrune& database);
void DumpValues(std::vector<std::wstring>& output, const TKestrune& database);
