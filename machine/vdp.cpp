#include "machine/vdp.h"

#include "machine/cpu.h"

int32_t ctl_pending = 0;
uint32_t vaddr = 0;
int32_t vcode = 0;
int32_t dma_fill_pending = 0;

// Register 1 bits and the one register the data port reads on every access.
enum : uint8_t { R1_DISPLAY = 0x40, R1_VINT = 0x20, R1_DMA = 0x10 };
enum { REG_AUTOINC = 15 };

static uint32_t dma_length(void) {
    uint32_t n = g_vreg[19] | uint32_t(g_vreg[20]) << 8;
    return n ? n : 0x10000;
}

static void dma_from_68k(void) {
    uint32_t s = uint32_t(g_vreg[23] & 0x7F) << 17 | uint32_t(g_vreg[22]) << 9 |
                 uint32_t(g_vreg[21]) << 1;
    for (uint32_t n = dma_length(); n; n--) {
        vdp_write_data(vdp_dma_read(s));
        // The source counter only carries within its 128 KiB block.
        s = (s & 0xFE0000) | ((s + 2) & 0x1FFFF);
    }
}

static void dma_copy(void) {
    uint32_t j = g_vreg[21] | uint32_t(g_vreg[22]) << 8;
    for (uint32_t n = dma_length(); n; n--) {
        g_vram[vaddr & 0xFFFF] = g_vram[j & 0xFFFF];
        j++;
        vaddr += g_vreg[REG_AUTOINC];
    }
}

void vdp_write_ctl(uint16_t w) {
    if (ctl_pending) {
        ctl_pending = 0;
        vaddr = ((uint32_t(w) << 14) | (vaddr & 0x3FFF)) & 0xFFFF;
        vcode = (vcode & 3) | ((w >> 2) & 0x3C);
        if ((w & 0x80) && (g_vreg[1] & R1_DMA)) {
            switch (g_vreg[23] >> 6) {
            case 0: case 1: dma_from_68k(); break;
            case 2: dma_fill_pending = 1; break;
            case 3: dma_copy(); break;
            }
        }
        return;
    }
    if ((w & 0xC000) == 0x8000) {
        g_vreg[(w >> 8) & 0x1F] = uint8_t(w);
        vcode = 0;
        return;
    }
    ctl_pending = 1;
    vaddr = (vaddr & 0xC000) | (w & 0x3FFF);
    vcode = (vcode & 0x3C) | (w >> 14);
}

void vdp_write_data(uint16_t w) {
    ctl_pending = 0;
    if (dma_fill_pending) {
        // The first byte lands at the address itself, the rest on its
        // byte-swapped neighbour, as the hardware's FIFO leaves them.
        g_vram[vaddr & 0xFFFF] = uint8_t(w);
        for (uint32_t n = dma_length(); n; n--) {
            g_vram[(vaddr & 0xFFFF) ^ 1] = uint8_t(w >> 8);
            vaddr += g_vreg[REG_AUTOINC];
        }
        dma_fill_pending = 0;
        return;
    }
    switch (vcode & 0xF) {
    case VDP_VRAM_WRITE:
        g_vram[vaddr & 0xFFFF] = uint8_t(w >> 8);
        g_vram[(vaddr & 0xFFFF) ^ 1] = uint8_t(w);
        break;
    case VDP_CRAM_WRITE:
        g_cram[(vaddr & 0x7E) / 2] = w;
        break;
    case VDP_VSRAM_WRITE: {
        uint32_t i = (vaddr >> 1) & 0x3F;
        if (i <= 39) g_vsram[i] = w;
        break;
    }
    default:
        break;
    }
    vaddr += g_vreg[REG_AUTOINC];
}

uint16_t vdp_read_data(void) {
    ctl_pending = 0;
    uint16_t v = 0;
    switch (vcode & 0xF) {
    case VDP_VRAM_READ: {
        uint32_t a = vaddr & 0xFFFE;
        v = uint16_t(g_vram[a] << 8 | g_vram[a + 1]);
        break;
    }
    case VDP_VSRAM_READ: {
        uint32_t i = (vaddr >> 1) & 0x3F;
        v = g_vsram[i >= 40 ? i - 40 : i];
        break;
    }
    case VDP_CRAM_READ:
        v = g_cram[(vaddr & 0x7E) / 2];
        break;
    default:
        break;
    }
    vaddr += g_vreg[REG_AUTOINC];
    return v;
}

uint16_t vdp_status(void) {
    uint16_t s = 0x3600;
    if (g_in_vblank || !(g_vreg[1] & R1_DISPLAY)) s |= 0x0008;
    if (g_vint_flag) s |= 0x0080;
    s |= uint16_t(g_icount & 4);  // horizontal blank flag, toggling every 4
    ctl_pending = 0;
    return s;
}
