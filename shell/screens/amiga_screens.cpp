#include "shell/screens/amiga_screens.h"

// Left for the Amiga screens issue.
void amiga_intro(void) { /* the first game's Amiga title intro */ }
void amiga_movies(void) { /* the Amiga movie screen */ }
