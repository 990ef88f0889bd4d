/* The stand-in's units on the level: where it keeps them in the game's two
   object lists, the first game's cross-reference list and marker, and the
   table of its own that tells the tests what it believes. */
#pragma once

#if defined(STANDIN_SARNEL)
#define G_PHASE_MASK 0xFF1070 /* long: bit p-1 set while phase p is open */
#define G_OBJECTS2 0xFFFBA8   /* second list, 40-byte entries downward */
#define G_LINK_LIST 0xFF2522  /* long: first cross-reference node */
#define G_MARKER_SHOW 0xFF268A
#define G_MARKER_SHOW2 0xFF1A26
#define G_MARKER_OBJ 0xFF269C /* long: the marker object, y at +0, x at +4 */
#elif defined(STANDIN_MORVAI)
#define G_PHASE_MASK 0xFF1084
#define G_OBJECTS2 0xFFFBA6   /* second list, 14- or 42-byte entries downward */
#elif defined(STANDIN_RUVOL)
#define G_PHASE_MASK 0xFF1090
#define G_OBJECTS2 0xFFFB56
#endif

/* The stand-in's own records, clear of the games' RAM and of the second
   list below it. */
#define S_URECS 0xFFE000 /* one 64-byte unit record per unit */
#define S_UOBJS 0xFFE400 /* live objects of units in 42-byte entries, 64 bytes each */
#define S_UPOS 0xFFE800  /* their position records, 16 bytes each */
#define S_ULINKS 0xFFEA00 /* cross-reference nodes and their records, 32 bytes per unit */
#define S_MARKER 0xFFEE00 /* the marker object */
/* What the stand-in believes (for the tests): word count, then 8 bytes a
   unit: x, y (words), objective index, state bits (U_*), two spare bytes.
   The units come in the order of the game's lists, first list first. */
#define S_UNITTAB 0xFFF000
#define U_ALIVE 1
#define U_SHOWN 2  /* alive and visible to the game's own map */
#define U_ACTIVE 4 /* shown as an active unit */
#define U_SECOND 8 /* in the second list */
#define S_LEVEL_NO 0xFFEFF0 /* word: flight starts so far; even ones enter the first level */

#ifndef __ASSEMBLER__
#include <stdint.h>
/* The units of level 0 or 1 into the game's lists. */
void units_start(int level);
/* A gun round from the player's position: nearby units are destroyed. */
void units_gunfire(void);
/* A test's request at S_TAKE_GROUP: 1 + an objective index destroys that
   objective's whole group at once, as gun rounds would. */
void units_request_check(void);
#endif
