#include "shell/main_menu.hpp"

#include "console/keys.hpp"

int run_main_menu(Console& console) { return console.wait_key().scan; }
