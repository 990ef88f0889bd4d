// Every emulated frame the host runs goes through here: the frame loop's,
// the launcher previews', the minimap capture's hidden frames and the
// graphics extraction's. What the translated code reads from the host each
// frame is set just before the frame, so a runner outside the frame loop
// follows the same rules as play without a copy of them.
#pragma once

// Sets the host variables for the frame about to run, then runs it.
void frame_run(void);

// The strafe patches' speed and factor: the user's level in play (and in a
// minimap capture, which shows the play it interrupts), the game's own
// while a preview or an extraction runs, which must move as the game does.
void frame_host_variables(void);
