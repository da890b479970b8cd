/* The least work for perpcal-notes' list, search and export: both note files
   read whole, one read each, and as many output bytes as the command writes
   (argv[1]) written to standard output in writes of 256 KiB from one buffer,
   the size that measured fastest here (64 KiB and 1 MiB were slower). Linked against the C
   library alone. The files are read into memory in huge pages where the
   system gives them, as perpcal-notes reads them: with small pages, faulting
   in every page of the buffer would be most of the floor. */

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int read_whole(const char* name) {
  const int fd = open(name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return 1;
  const size_t huge = (size_t)2 << 20;
  const size_t rounded = ((size_t)st.st_size + 1 + huge - 1) / huge * huge;
  char* bytes = aligned_alloc(huge, rounded);
  if (bytes != NULL) madvise(bytes, rounded, MADV_HUGEPAGE);
  if (bytes == NULL || read(fd, bytes, (size_t)st.st_size) != st.st_size) return 1;
  volatile char keep = bytes[st.st_size / 2];
  (void)keep;
  free(bytes);
  return close(fd);
}

int main(int argc, char** argv) {
  size_t left = argc > 1 ? (size_t)strtoull(argv[1], NULL, 10) : 0;
  if (read_whole("index.n$t") != 0 || read_whole("notes.d$t") != 0) return 1;
  static char out[1 << 18];
  memset(out, 'x', sizeof out);
  while (left > 0) {
    const size_t n = left < sizeof out ? left : sizeof out;
    if (write(STDOUT_FILENO, out, n) != (ssize_t)n) return 1;
    left -= n;
  }
  return 0;
}
