/* Stand-in cartridge layout: vectors at 0, header at 0x100, the start-up
   code and the level-6 handler from 0x200 (so the vectors stay low), the
   patch-site block from 0x400 with every site routine at its fixed address,
   then the C scene after it. C data and bss live in work RAM from
   0xFF8000 with the stack just below, so the low work RAM stays free for
   the sites' variables, the test mailbox and the games' own RAM map, and
   the top 16 KiB for the game object lists that run downward from
   0xFFFB56-0xFFFBA8. */
OUTPUT_FORMAT("elf32-m68k")
ENTRY(_start)
MEMORY {
  rom (rx) : ORIGIN = 0x000000, LENGTH = 4M
  ram (rwx) : ORIGIN = 0xFF8000, LENGTH = 16K
}
SECTIONS {
  .vectors 0x000000 : { KEEP(*(.vectors)) } > rom
  .header 0x000100 : { KEEP(*(.header)) } > rom
  .boot 0x000200 : { KEEP(*(.text.start)) KEEP(*(.text.boot)) } > rom
  ASSERT(. <= 0x400, "start-up code runs into the site block")
  .sites 0x000400 : { KEEP(*(.sites)) } > rom
  .text : ALIGN(2) {
    *(.text .text.*)
    . = ALIGN(2);
  } > rom
  /* Constants apart from the code, so the 68000-only check reads no text
     as instructions. */
  .rodata : ALIGN(2) {
    *(.rodata .rodata.*)
    . = ALIGN(2);
  } > rom
  .data : ALIGN(2) {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(2);
    __data_end = .;
  } > ram AT > rom
  __data_load = LOADADDR(.data);
  .bss (NOLOAD) : ALIGN(2) {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
    __bss_end = .;
  } > ram
  __rom_end = __data_load + SIZEOF(.data);
  __stack_top = 0x00FF8000;
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu.attributes) }
}
