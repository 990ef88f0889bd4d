// The Amiga screens of the first game: its title intro before a new game and
// the movie screen. Each runs as its own loop over its own state and returns
// when it is done or skipped; neither runs the game's frames.
#pragma once

// The first game's Amiga title intro (when enabled and found).
void amiga_intro(void);
// The Amiga movie screen.
void amiga_movies(void);
