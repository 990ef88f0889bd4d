#include "shell/menu_glue.h"

// Left for the menu issue.
void menu_setup(void) { /* the MenuHost record and menu_init */ }
void open_menu(void) { /* menu_open */ }
int menu_is_open(void) { return 0; /* the menu issue answers this */ }
void menu_draw_open(int w, int h) { (void)w, (void)h; /* the menu */ }
