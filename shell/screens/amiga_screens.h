// The Amiga screens of the first game: its title intro before a new game,
// the movie screen and the import of the user's disk images. The intro and
// the movie screen each run as their own loop over their own state and
// return when done or backed out of; neither runs the game's frames. The
// import only copies images into the amiga folder and rebuilds the
// catalogue; it does not judge the files beyond what the catalogue finds.
#pragma once

// Start-up hands in the program's one fullscreen toggle (it remembers the
// fullscreen kind to come back to); without it Alt+Return does nothing here.
void amiga_screens_init(void (*toggle_fullscreen)(void));
// The first game's Amiga title intro (when enabled and found).
void amiga_intro(void);
// The Amiga movie screen.
void amiga_movies(void);
// The open-file dialog for .adf images; the chosen files (at most eight) are
// copied into the amiga folder and the catalogue is rebuilt from it.
void add_amiga_disks(void);
// The dialog's completion callback (may run on the dialog's thread).
void amiga_dialog_cb(void* user, const char* const* paths, int filter);
