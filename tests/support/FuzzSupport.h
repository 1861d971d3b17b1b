// Helpers for fuzz targets (linked with the mutation driver).
#pragma once

#include <filesystem>

// A private folder of this fuzz run (in /dev/shm when there is one), removed when the process ends.
// Its first use also quiets the log: the code under test logs every refusal.
const std::filesystem::path& FuzzWorkFolder();
