/* Console access shared by the stand-in's scene and flight view. */
#pragma once
#include <stdint.h>

#define VDP_DATA (*(volatile uint16_t *)0xC00000)
#define VDP_CTRL (*(volatile uint16_t *)0xC00004)
#define VDP_CTRL_L (*(volatile uint32_t *)0xC00004)
#define RAM16(a) (*(volatile uint16_t *)(a))
#define RAM32(a) (*(volatile uint32_t *)(a))

/* Video RAM writes from addr on. */
void vram_at(uint16_t addr);
/* Text and hex digits into a name table of the given width in cells. */
void put_text_at(uint16_t table, int width, int col, int row, const char *s);
void put_hex_at(uint16_t table, int width, int col, int row, uint16_t v, int digits);

void level_start(int16_t camy);
void level_fill(int16_t camx, int16_t camy);
void level_stream(int16_t camx, int16_t camy);

void flight_enter(void);
void flight_leave(void);
void flight_frame(uint16_t pad, uint16_t pressed);

/* The pause map's frame: nonzero when it took the frame (opening, open or
   closing), so the scene and the flight view leave it alone. */
int pausemap_frame(uint16_t pressed);
/* On the ground: the scene record the control word picks (first game). */
void scene_records_frame(void);
