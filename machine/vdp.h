// The VDP as the 68000 reaches it: register writes, the two-word address
// commands, data-port reads and writes into video, colour and vertical
// scroll RAM, and the three DMA operations, each completed inside the port
// write that starts it (DMA takes no time and never shows as busy).
//
// Drawing the picture from this state is the frame renderer's job. The
// memories are declared here, once, because they are the VDP's; the bus
// defines them with the rest of the console's memory and supplies the one
// read a DMA from 68000 space needs.
#pragma once
#include <cstdint>

extern uint8_t g_vram[0x10000];
extern uint16_t g_cram[64];
extern uint16_t g_vsram[40];
extern uint8_t g_vreg[32];

// A word of 68000 space as a DMA from 68000 memory reads it (the bus).
uint16_t vdp_dma_read(uint32_t addr);

// Port state; kept by a console reset, saved in a machine snapshot.
extern int32_t ctl_pending;       // first word of a two-word command received
extern uint32_t vaddr;            // access address (low 16 bits used)
extern int32_t vcode;             // access code; bit 5 requests DMA
extern int32_t dma_fill_pending;  // a VRAM fill waits for its data word

// Access codes (low four bits of vcode select the target).
enum : int32_t {
    VDP_VRAM_READ = 0, VDP_VRAM_WRITE = 1, VDP_CRAM_WRITE = 3,
    VDP_VSRAM_READ = 4, VDP_VSRAM_WRITE = 5, VDP_CRAM_READ = 8,
};

void vdp_write_ctl(uint16_t w);
void vdp_write_data(uint16_t w);
uint16_t vdp_read_data(void);
uint16_t vdp_status(void);
