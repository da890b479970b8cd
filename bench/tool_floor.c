/* The least work for perpcal-notes' list, search and export: both note files
   read whole, one read each, and as many output bytes as the command writes
   (argv[1]) written to standard output in large writes. Linked against the C
   library alone. */

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_whole(const char* name) {
  const int fd = open(name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  char* bytes = malloc((size_t)st.st_size + 1);
  if (bytes == NULL || read(fd, bytes, (size_t)st.st_size) != st.st_size) return 1;
  volatile char keep = bytes[st.st_size / 2];
  (void)keep;
  free(bytes);
  return close(fd);
}

int main(int argc, char** argv) {
  size_t left = argc > 1 ? (size_t)strtoull(argv[1], NULL, 10) : 0;
  if (read_whole("index.n$t") != 0 || read_whole("notes.d$t") != 0) return 1;
  static char out[1 << 16];
  memset(out, 'x', sizeof out);
  while (left > 0) {
    const size_t n = left < sizeof out ? left : sizeof out;
    if (write(STDOUT_FILENO, out, n) != (ssize_t)n) return 1;
    left -= n;
  }
  return 0;
}
