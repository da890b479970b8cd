/* The least a full-screen terminal program does before its first screen shows:
   it is started, takes the terminal's modes, puts the keyboard in key-at-a-time
   mode, writes as many bytes as the program's first screen takes (argv[1]) in
   one write, and waits for a key. Linked against the C library alone. */

#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static char screen[1 << 16];

int main(int argc, char** argv) {
  size_t len = argc > 1 ? (size_t)strtoul(argv[1], NULL, 10) : 0;
  if (len > sizeof screen) len = sizeof screen;
  struct termios shell, keys;
  if (tcgetattr(STDIN_FILENO, &shell) != 0) return 1;
  keys = shell;
  keys.c_lflag &= (tcflag_t)~(ICANON | ECHO);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &keys);
  memset(screen, 'x', len);
  if (write(STDOUT_FILENO, screen, len) < 0) return 1;
  char key;
  if (read(STDIN_FILENO, &key, 1) < 0) return 1;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shell);
  return 0;
}
