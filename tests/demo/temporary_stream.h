#ifndef BMOVE_TESTS_TEMPORARY_STREAM_H
#define BMOVE_TESTS_TEMPORARY_STREAM_H

// A temporary file as a read-write stream, removed when it is closed; null
// where none can be made.

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#endif

namespace test_streams {

#if defined(_WIN32)
// The C runtime's tmpfile() names its files from a count each process keeps,
// so programs running side by side (ctest -j) can ask for the same name, and
// one of them gets no file: the system makes the name here.
inline std::FILE* temporary_stream() {
  char folder[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "bmv", 0, path) == 0) {
    return nullptr;
  }
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(file);
    return nullptr;
  }
  std::FILE* stream = _fdopen(descriptor, "w+b");
  if (stream == nullptr) {
    _close(descriptor);
  }
  return stream;
}
#else
inline std::FILE* temporary_stream() { return std::tmpfile(); }
#endif

}  // namespace test_streams

#endif
