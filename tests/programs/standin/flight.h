/* Where each stand-in keeps its game's flight state: the game's own RAM
   and ROM addresses, written down from the games' RAM maps for the
   stand-ins alone (the game units keep their own copy, so a test comparing
   the two catches a slip in either), and the places of the stand-in's own
   objects. One of STANDIN_SARNEL, STANDIN_MORVAI, STANDIN_RUVOL is set. */
#pragma once

/* Included by C and by assembler sources: defines only. */

#if defined(STANDIN_SARNEL)
#define G_PLAYER_PTR 0xFF251C
#define G_ARMOUR_OFF 50
#define G_ARMOUR_MAX 0xFF1040
#define G_FUEL 0xFF10AA
#define G_FUEL_MAX 0xFF10BC
#define G_LOAD 0xFF10B2
#define G_LIVES 0xFF10B6
#define G_WBLOCK_OFF 58
#define G_POS_OFF 40
#define G_CAM 0xFF1AA8
#define G_BULLET_SIG 0x00FF25DA
#define G_WEAPON_TABLE 0x95F86 /* 18 rows of 30 bytes in ROM */
#define G_CAPACITY 6          /* fixed in this game */
#define G_LEVEL_PTR 0xFF24BA
#define G_TILESET_PTR 0xFF255C
#define G_OVL_CAM 0xFF1A50
#define G_OVL_LIST 0xFF2508
#define G_EMPTY_CELL 0x34
#define G_CAMPAIGN 0xFF1B10
#define G_START_CAMPAIGN 0xFF1098 /* long the start-campaign site writes */
#define G_OBJECTS 0xFF2718        /* 40-byte entries */
#define G_OBJECT_COUNT 0xFF1A34
#define G_OBJECT2_COUNT 0xFF1A36
#define G_STATUS 0xFF10C2
#define G_GROUP_MUL 2
#define G_SCREEN 0xFF0286     /* the pause map: screen word, map page preset, place */
#define G_MAP_PRESET 0xFF103C
#define G_MAP_X0 80
#define G_MAP_Y0 40
#elif defined(STANDIN_MORVAI)
#define G_PLAYER_PTR 0xFF29E8
#define G_ARMOUR_OFF 44
#define G_ARMOUR_MAX 0xFF1054
#define G_FUEL 0xFF10C6
#define G_FUEL_MAX 0xFF10D4
#define G_LOAD 0xFF10CA
#define G_CAPACITY_BYTE 0xFF122B
#define G_LIVES 0xFF10CE
#define G_WBLOCK_OFF 52 /* also the first of the three weapon pointers */
#define G_POS_OFF 34
#define G_CAM 0xFF133C
#define G_BULLET_SIG 0x00FF2F44
#define G_CAPACITY 6
#define G_LEVEL_PTR 0xFF283C
#define G_BLOCK_TABLE_OFF 0x5C
#define G_TILESET_PTR 0xFF2982
#define G_OVL_CAM 0xFF12E4
#define G_OVL_LIST 0xFF29CC
#define G_EMPTY_CELL 1
#define G_CAMPAIGN 0xFF139E
#define G_START_CAMPAIGN 0xFF10B0
#define G_OBJECTS 0xFF391E        /* 30-byte entries */
#define G_OBJECT_COUNT 0xFF12C6
#define G_OBJECT2_COUNT 0xFF12C8
#define G_STATUS 0xFF10DA
#define G_GROUP_MUL 1
#define G_SCREEN 0xFF048A
#define G_MAP_PRESET 0xFF104E
#define G_MAP_X0 56
#define G_MAP_Y0 48
#elif defined(STANDIN_RUVOL)
#define G_PLAYER_PTR 0xFF49B4
#define G_ARMOUR_OFF 44
#define G_ARMOUR_MAX 0xFF1060
#define G_FUEL 0xFF10D6
#define G_FUEL_MAX 0xFF10E8
#define G_LOAD 0xFF10DA
#define G_CAPACITY_BYTE 0xFF1245
#define G_LIVES 0xFF10DE
#define G_WBLOCK_OFF 52
#define G_POS_OFF 34
#define G_CAM 0xFF1382
#define G_BULLET_SIG 0x00FF4F20
#define G_CAPACITY 4
#define G_LEVEL_PTR 0xFF4542
#define G_BLOCK_TABLE_OFF 0x68
#define G_TILESET_PTR 0xFF4690
#define G_OVL_CAM 0xFF132A
#define G_OVL_LIST 0xFF4998
#define G_EMPTY_CELL 1
#define G_CAMPAIGN 0xFF13E4
#define G_START_CAMPAIGN 0xFF10C0
#define G_OBJECTS 0xFF55DE
#define G_OBJECT_COUNT 0xFF130C
#define G_OBJECT2_COUNT 0xFF130E
#define G_STATUS 0xFF10EE
#define G_GROUP_MUL 1
#define G_SCREEN 0xFF049A
#define G_MAP_PRESET 0xFF105A
#define G_MAP_X0 72
#define G_MAP_Y0 32
#else
#error "which game is this stand-in for?"
#endif

/* The stand-in's own game objects, in work RAM clear of every address the
   games' adapters read. */
#define S_PLAYER 0xFF6000  /* 64 bytes */
#define S_POS 0xFF6100     /* position record: 16.16 longs x +0, y +4, height +8 */
#define S_WEAPONS 0xFF6200 /* three 64-byte weapon records, round count at +18 */
#define S_TURRET 0xFF6400
#define S_TURRET_GUN 0xFF6440
#define S_MISSILE 0xFF6480 /* a missile's source object */
#define S_BASE_B 0xFF6500  /* word: video RAM tile base of the tile set that has its own */
#define S_BASE_C 0xFF6502  /* word: 0, that set is not loaded */
#define S_WS_SCRATCH 0xFF6510 /* four words the third widescreen routine adjusts */
#define S_OBJECTS 0xFF6800 /* overlay objects, 32 bytes each */
#define S_NOSTREAM 0xFF0170 /* word: nonzero stops the terrain streaming (a debug switch) */
#define S_NEXT_LEVEL 0xFF0172 /* word: nonzero moves the flight on to the next level */
#define S_TAKE_GROUP 0xFF0176 /* word: 1 + an objective index destroys its group (units.c) */
#define S_MAP_MODE 0xFF0190 /* word: the pause map's variant (pausemap.c); the long after it is its scratch */
#define S_SCENE_PICK 0xFF0196 /* word: the scene record the first game's stand-in shows (scenerec.c) */

/* What the stand-in believes, for the tests (words): its own copies of the
   values it keeps in the game's RAM. */
#define S_SHADOW 0xFF0140
#ifndef __ASSEMBLER__
enum {
    SH_ARMOUR, SH_ARMOUR_MAX, SH_FUEL, SH_FUEL_MAX, SH_LOAD, SH_CAPACITY, SH_LIVES,
    SH_GUN, SH_HYDRA, SH_HELLFIRE, SH_CAMX, SH_CAMY, SH_PX, SH_PY,
    SH_HITS,  /* hits taken since flight began */
    SH_SHOTS, /* rounds the player fired */
    SH_TICK,  /* flight frames */
    SH_BUSY,  /* 1 while a frame's update runs */
    SH_COUNT
};
#endif

/* The level: camera limits and fixed places (world pixels). The third
   widescreen routine takes y min and x min from the level header and the
   x max from the world's width less the screen. */
#define WORLD_W 1024
#define CAM_YMIN 64
#define CAM_XMIN 64
#define CAM_YMAX 448
#define CAM_XMAX 704
#define HEIGHT 16
#define START_X 400
#define START_Y 300
#define PICKUP_X 300
#define PICKUP_Y 250
#define BASE_X 560
#define BASE_Y 420
#define TURRET_X 620
#define TURRET_Y 260
#define TURRET_PERIOD 24 /* frames between turret shots */
