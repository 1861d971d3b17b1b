// The passwords of the game data container, the savegame containers and the loose movie files.
// They are settings: the environment variables KESTRUNE_GAME_PASSWORD, KESTRUNE_SAVEGAME_PASSWORD
// and KESTRUNE_MOVIE_PASSWORD override the defaults that every shipped game was written with.
// This is the only place that knows them; they are never logged.
#pragma once

#include <string>

const std::wstring& GetGameDataPassword();
const std::wstring& GetSavegamePassword();
const std::wstring& GetMoviePassword();
