/*
 * Holds a file's bytes in one array sized by Allocate. A request the array already fits only
 * changes the length; anything larger frees it and allocates anew.
 */
#include "baselib/MemoryFile.h"

#include <new>

#include "baselib/Log.h"
#include "baselib/ReadLimits.h"

void TMemoryFile::Free() {
  m_data.reset();
  m_capacity = 0;
  m_length = 0;
}

bool TMemoryFile::Allocate(int32_t n) {
  if (n < 0) {
    Free();
    return false;
  }
  if (m_data && m_capacity >= n) {
    m_length = n;
    return true;
  }
  Free();
  CountAllocatedBytes(static_cast<uint64_t>(n));
  // A length of 0 still gets one byte, so the buffer is non-null and GetBuffer does not log an
  // error.
  m_data.reset(new (std::nothrow) uint8_t[n > 0 ? static_cast<size_t>(n) : 1]);
  if (!m_data) return false;
  m_capacity = n;
  m_length = n;
  return true;
}

uint8_t* TMemoryFile::GetBuffer() {
  if (!m_data) {
    KES_LOG_ERROR("Accessing buffer of memory file but buffer does not exist");
    return nullptr;
  }
  return m_data.get();
}

const uint8_t* TMemoryFile::GetBuffer() const { return const_cast<TMemoryFile*>(this)->GetBuffer(); }
