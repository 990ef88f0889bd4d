// Unattended test runs: scripted key events (--key), frame pictures
// (--shot-every) and screenshots of the presented output (--screen-shot).
// The tables come from the command line; every screen loop calls these.
#pragma once

// Pushes the --key events due at this tick (scripted runs only), once per
// tick however many screens' passes share it: "Name" a press and release,
// "+Name" held down, "-Name" let go, "*Name" one repeated key-down of a
// held key. Modifier keys held this way (Shift, Ctrl, Alt, GUI) are the
// modifiers of every key event pushed while they are held.
void inject_test_input(void);
// Saves the emulated picture as "<folder>/frame_%06llu.bmp" (g_frame).
void save_bmp(const char* folder);
// Saves the --screen-shot rows due at this tick (call before presenting).
void take_screenshots(void);
// Reads the rendered output back and saves it as BMP; 1 on success.
int save_output_bmp(const char* path);
