// Helpers shared by the unit tests: private temporary folders, fixture paths, byte helpers, a
// file size limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return m_path; }
  std::string File(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// tests/data/<relative>
std::string TestDataPath(const std::string& relative);

std::vector<uint8_t> ReadAllBytes(const std::string& path);
bool WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesFromHex(const std::string& hex);  // "4b 45 53" or "4b4553"
std::string HexOf(const uint8_t* data, size_t size);        // "4b4553"
inline std::string HexOf(const std::vector<uint8_t>& v) { return HexOf(v.data(), v.size()); }

// Sets the file's modification (and access) time to a moment of the test's choosing, so that
// nothing depends on when the test runs. False when it cannot be set.
bool SetFileModificationTime(const std::string& path, int64_t secondsSinceEpoch, int32_t nanoseconds = 0);

// Deterministic pseudo-random bytes for fixtures.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed);

// Runs `write` while this process may write no file beyond `bytes` (SIGXFSZ ignored, so that a
// larger write fails as on a full disk); the limit and the signal's handler are put back after.
// False, with nothing run, when the limit could not be set.
bool RunUnderFileSizeLimit(uint64_t bytes, const std::function<void()>& write);

// Runs body in a child process (forked) and gives back the text it returns. The child ends with
// _exit: no exit handler of the test's process runs there, and a check made in body would not
// reach the test, so body puts what it found into its text and the test checks that. "child
// ended: " and how, when the child gave no text (a crash, a signal).
std::string TextFromChild(const std::function<std::string()>& body);

// For a child process of a test run by the superuser: takes another user's ids (nobody's: 65534,
// of group 65534, no other group), so that file modes bind the child as they bind a user. Nothing
// for another user's run. False when the ids cannot be taken.
bool BecomeAnotherUser();

// Sets an environment variable while it exists, and puts back what was there before (or takes the
// variable away when it was not set).
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* name, const std::string& value);
  ~TScopedEnvironment();
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

 private:
  std::string m_name;
  std::string m_old;
  bool m_wasSet = false;
};
