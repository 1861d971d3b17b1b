// A FIFO for the tests of readers that must refuse one. While the reader runs, a writer waits to
// open the FIFO: a reader that does block on it is let through that way (and finds it empty)
// instead of hanging the test, so the test fails by its checks, not by a hang.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

class TFifo {
 public:
  explicit TFifo(std::filesystem::path path) : m_path(std::move(path)) {
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
  }
  const std::filesystem::path& Path() const { return m_path; }
  bool Made() const { return m_made; }

  // Runs read() while a writer waits to open the FIFO; its result.
  template <typename F>
  auto WhileWriterWaits(F read) -> decltype(read()) {
    std::thread writer([this] {
      const int fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd >= 0) close(fd);
    });
    struct TRelease {
      const std::filesystem::path& path;
      std::thread& writer;
      ~TRelease() {
        // A reader of our own lets a writer still waiting go.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        if (fd >= 0) close(fd);
      }
    } release{m_path, writer};
    return read();
  }

 private:
  std::filesystem::path m_path;
  bool m_made = false;
};
