| The stand-in's level, in ROM in its game's own format: the first game a
| sector map (2 x 2 sectors of 64 x 64 cells: word-coded, byte-coded with
| flipped tiles, one on a tile set with its own base, one only 40 rows
| high), the later two a block map (4 x 8 blocks of 32 x 16 cells at the
| game's block-table offset, with zero blocks and one block on a tile set
| that is not loaded). The world is 128 x 128 cells. The pattern, diagonal
| lines one cell apart every 8 cells, runs on across cell, sector and block
| edges, so a seam or an offset shows.
#include "flight.h"

    .section .rodata
    .balign 2

| A map record: width, tile-set offset, cell coding, cell data, base addition.
.macro MAPREC width, tsoff, coding, data, add
    .word   \width, 0, \tsoff, 0, 0, 0, 0, 0, \coding, 0, 0
    .long   \data
    .word   0, 0, \add
.endm

| The pattern at (mx, my): 1 on the diagonals, 2 on a sparse dotted
| lattice, 3 (a cross) where both fall together, else 0.
.macro CELL_WORD
    .word   (-((((mx) - (my)) & 7) == 0)) + ((-((((mx) + 2 * (my)) % 11) == 5)) * 2)
.endm

.macro WORDMAP w, h
    .set my, 0
    .rept \h
    .set mx, 0
    .rept \w
    CELL_WORD
    .set mx, mx + 1
    .endr
    .set my, my + 1
    .endr
.endm

    .globl tilesets
tilesets:
    .long   set_a, set_b, set_c
| A tile-set record: flags (bit 1: a base of its own), a pointer to the base.
set_a:
    .byte   0, 0
    .word   0, 0
    .long   0
set_b:
    .byte   2, 0
    .word   0, 0
    .long   S_BASE_B
set_c:
    .byte   2, 0
    .word   0, 0
    .long   S_BASE_C

| Overlay objects' records: a placement (map record, then the cells it
| covers: y0, x0, y1, x1) and a graphics record whose record at +26 holds a
| tile base addition at +18. Their map: crosses and diagonals, 12 x 4.
    .globl placements, object_gfx
placements:
    .long   obj_map
    .word   40, 28, 44, 40      | crosses the screen's left edge at the start
    .long   obj_map
    .word   30, 60, 34, 72      | its flags fail the game's mask
    .long   obj_map
    .word   41, 34, 45, 46      | over the first, drawn later
object_gfx:
    .fill   26,1,0
    .long   object_tiles
object_tiles:
    .fill   18,1,0
    .word   0
obj_map:
    MAPREC  12, 0, 1, obj_cells, 0
    .balign 2
obj_cells:
    .rept 4
    .word   3, 1, 3, 1, 3, 1, 3, 1, 3, 1, 3, 1
    .endr

#if defined(STANDIN_SARNEL)
| Two level headers on the same sectors: the level key differs.
.macro HEADER name
\name:
    .word   4, 2                | sectors, sectors per row
    .fill   10,1,0
    .word   CAM_YMIN, CAM_XMIN  | +14: copied by the third widescreen routine
    .fill   98-18,1,0
.endm
    .globl level_header, level_header2, level_sectors
    HEADER  level_header2
    .long   sector0, sector1, sector2, sector3
    HEADER  level_header
level_sectors:
    .long   sector0, sector1, sector2, sector3
| A sector: its map record, then the cells it covers: y0, x0, y1, x1.
sector0:
    .long   map_a
    .word   0, 0, 64, 64
sector1:
    .long   map_bytes
    .word   0, 64, 64, 128
sector2:
    .long   map_b
    .word   64, 0, 128, 64
sector3:
    .long   map_a
    .word   64, 64, 104, 128

map_a:
    MAPREC  64, 0, 1, words64, 0
map_b:
    MAPREC  64, 4, 1, words64, 0
map_bytes:
    MAPREC  64, 4, 0x1A, bytes64, 0

    .balign 2
words64:
    WORDMAP 64, 64
| Byte cells: a data base word, then one byte per cell: the anti-diagonals
| as the diagonal tile flipped (bit 6), the dots, else no tile.
    .balign 2
bytes64:
    .word   0
    .set my, 0
    .rept 64
    .set mx, 0
    .rept 64
    .byte   ((-((((mx) + (my)) & 7) == 0)) * 0x41) + ((-((((mx) + 2 * (my)) % 11) == 5)) * 2)
    .set mx, mx + 1
    .endr
    .set my, my + 1
    .endr
#else
| Two level headers on the same blocks: in the first the status words
| lock the phases, in the second every phase is open.
.macro HEADER name, lock
\name:
    .word   0, 0, 0, 4          | +6: blocks per row
    .fill   8,1,0
    .word   CAM_YMIN, CAM_XMIN  | +16: copied by the third widescreen routine
    .fill   34-20,1,0
    .byte   \lock, 0            | +34: bit 1, the status words lock the phases
    .fill   G_BLOCK_TABLE_OFF-36,1,0
    .long   block_table
.endm
    .globl level_header, level_header2, block_table
    HEADER  level_header, 2
    HEADER  level_header2, 0
| 4 blocks a row, 8 rows: a (own tile set base 0x34), b (a base of its
| own), c (its tile set not loaded), 0 none.
block_table:
    .long   blk_a, blk_a, blk_b, 0
    .long   blk_b, blk_a, blk_a, blk_a
    .long   blk_a, blk_b, blk_a, blk_a
    .long   blk_a, blk_a, blk_a, blk_b
    .long   0, blk_a, blk_b, blk_a
    .long   blk_a, blk_a, blk_a, blk_a
    .long   blk_b, blk_a, 0, blk_a
    .long   blk_a, blk_b, blk_a, blk_c
blk_a:
    MAPREC  32, 0, 1, words32, 0
blk_b:
    MAPREC  32, 4, 1, words32, 0
blk_c:
    MAPREC  32, 8, 1, words32, 0
    .balign 2
words32:
    WORDMAP 32, 16
#endif
