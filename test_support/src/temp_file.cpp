/*
 * Creates the file under a unique name with mkstemp, then reopens it by name to write.
 */
#include "test_support/temp_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace test_support {

std::string WriteTempFile(const std::string& text, const std::string& stem) {
  const std::string pattern = "/tmp/" + stem + "-XXXXXX";
  // mkstemp fills in the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(2);
  }
  close(fd);
  std::ofstream(path.data(), std::ios::binary) << text;
  return path.data();
}

}  // namespace test_support
