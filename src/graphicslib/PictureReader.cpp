/*
 * Reads from a file in 64 KiB steps into an owned buffer, or straight from a caller's memory
 * range. The pointers m_base, m_cur and m_end frame the bytes at hand, and m_basePosition is the
 * offset of m_base, so the position is m_basePosition plus m_cur minus m_base. Refill moves the
 * window forward to the current position. Seek only moves m_cur when the target lies in the
 * window; otherwise it seeks the file and empties the buffer.
 */
#include "graphicslib/PictureReader.h"

#include <algorithm>
#include <cstring>

#include "baselib/File.h"

namespace {
constexpr uint32_t kStep = 64 * 1024;
}

TPictureReader::TPictureReader(TFile& file) : m_file(&file) {
  // A negative file length is taken as zero, so Refill reports the end before any byte is read.
  m_length = file.GetLength() < 0 ? 0 : file.GetLength();
  m_basePosition = file.GetPosition();
  m_buffer.resize(kStep);
  m_base = m_cur = m_end = m_buffer.data();
}

TPictureReader::TPictureReader(const uint8_t* data, size_t size) {
  m_length = data ? static_cast<int64_t>(size) : 0;
  m_base = m_cur = data;
  m_end = data ? data + size : data;
}

int64_t TPictureReader::GetPosition() const { return m_basePosition + (m_cur - m_base); }

bool TPictureReader::Refill() {
  if (!m_file) return false;
  m_basePosition = GetPosition();
  m_base = m_cur = m_end = m_buffer.data();
  if (m_basePosition >= m_length) return false;
  const uint32_t got = m_file->Read(m_buffer.data(), kStep);
  m_end = m_buffer.data() + got;
  return got > 0;
}

bool TPictureReader::ReadByteSlow(uint8_t& value) {
  if (!Refill()) return false;
  value = *m_cur++;
  return true;
}

uint32_t TPictureReader::Read(void* buffer, uint32_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < count) {
    if (m_cur == m_end && !Refill()) break;
    // The smaller of the bytes left in the buffer and the bytes still wanted; for example, with
    // 100 buffered and 300 wanted, it copies 100 and then refills.
    const uint32_t n = static_cast<uint32_t>(std::min<ptrdiff_t>(m_end - m_cur, count - done));
    std::memcpy(out + done, m_cur, n);
    m_cur += n;
    done += n;
  }
  return done;
}

bool TPictureReader::Skip(uint32_t count) {
  const int64_t target = GetPosition() + count;
  if (target > m_length) {
    Seek(m_length, 0);
    return false;
  }
  return Seek(target, 0);
}

bool TPictureReader::Seek(int64_t offset, int origin) {
  const int64_t target = origin == 2 ? m_length - offset : offset;
  if (target < 0 || target > m_length) return false;
  if (!m_file) {
    m_cur = m_base + target;
    return true;
  }
  // Inside the buffered bytes: just move.
  if (target >= m_basePosition && target <= m_basePosition + (m_end - m_base)) {
    m_cur = m_base + (target - m_basePosition);
    return true;
  }
  if (!m_file->Seek(target, 0)) return false;
  m_basePosition = target;
  m_base = m_cur = m_end = m_buffer.data();
  return true;
}
