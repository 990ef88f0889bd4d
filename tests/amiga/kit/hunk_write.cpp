/*
 * Writes Amiga executables hunk by hunk, and the bob images and lookup code that go into them. The
 * output is big-endian and hunks are filled up to whole 4-byte units, with sizes counted in those
 * units.
 */
#include "tests/amiga/kit/hunk_write.h"

namespace kit {

Bytes hunk_exe(const HunkExe& e, const std::vector<HunkReloc>& relocs) {
    Bytes b;
    put_be32(b, 0x3F3);
    for (const auto& name : e.libs) {
        put_be32(b, uint32_t(name.size()));
        for (uint32_t v : name) put_be32(b, v);
    }
    put_be32(b, 0);
    put_be32(b, uint32_t(e.hunks.size()));
    put_be32(b, 0);
    // The header states the first and last hunk index, so there must be at least one hunk or this
    // wraps around.
    put_be32(b, uint32_t(e.hunks.size()) - 1);
    for (const Hunk& h : e.hunks)
        put_be32(b, h.type == 0x3EB ? h.bss_longs : uint32_t((h.data.size() + 3) / 4));
    for (size_t hi = 0; hi < e.hunks.size(); hi++) {
        const Hunk& h = e.hunks[hi];
        // The relocation part is written once per hunk and joins the hunk's own offsets, which
        // point to hunk 0, with the groups passed in. A zero count ends it.
        bool more = false;
        for (const auto& g : relocs) more = more || g.hunk == hi;
        put_be32(b, h.type);
        if (h.type == 0x3EB) {
            put_be32(b, h.bss_longs);
        } else {
            put_be32(b, uint32_t((h.data.size() + 3) / 4));
            b.insert(b.end(), h.data.begin(), h.data.end());
            while (b.size() & 3) b.push_back(0);
        }
        if (!h.reloc.empty() || more) {
            put_be32(b, 0x3EC);
            if (!h.reloc.empty()) {
                put_be32(b, uint32_t(h.reloc.size()));
                put_be32(b, 0);
                for (uint32_t o : h.reloc) put_be32(b, o);
            }
            for (const auto& g : relocs) {
                if (g.hunk != hi) continue;
                put_be32(b, uint32_t(g.offsets.size()));
                put_be32(b, g.target);
                for (uint32_t o : g.offsets) put_be32(b, o);
            }
            put_be32(b, 0);
        }
        put_be32(b, 0x3F2);
    }
    return b;
}

Bytes bob_image_bytes(const BobImage& bi) {
    // Rows are padded to 16 pixels: a width of 17 becomes 32, or 4 bytes.
    int w = (bi.width + 15) & ~15, rb = w / 8;
    Bytes out;
    for (int y = 0; y < bi.height; y++) {
        // Plane -1 is the mask. Each row stores the mask and then its five colour planes before
        // the next row starts.
        for (int plane = -1; plane < 5; plane++) {
            Bytes row(size_t(rb), 0);
            for (int x = 0; x < bi.width; x++) {
                size_t i = size_t(y) * size_t(bi.width) + size_t(x);
                int bit = plane < 0 ? bi.mask[i] : (bi.idx[i] >> plane) & 1;
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                if (bit) row[size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

Bytes bob_code(const BobCode& c) {
    Bytes b;
    for (int i = 0; i < c.pad; i += 2) put_be16(b, 0x4E71);
    size_t lea = b.size();
    put_be16(b, 0x41F9);
    put_be32(b, c.base);
    put_be16(b, 0xD1FB);
    b.push_back(0x30);
    b.push_back(uint8_t(c.d8));
    // The displacement counts from the extension word, 8 bytes after lea. With d8 = 2 the table
    // starts at lea + 10, right behind the code written so far.
    int64_t t = int64_t(lea) + 8 + c.d8;
    int64_t end = t + 8 * int64_t(c.entries.size());
    // Makes room for the whole table, with zeros in any gap, so the closing instruction lands
    // behind it.
    if (int64_t(b.size()) < end) b.resize(size_t(end), 0);
    for (size_t k = 0; k < c.entries.size(); k++) {
        int64_t at = t + 8 * int64_t(k);
        if (at < 0) continue;   // lies in the hunk header; the test places it there itself
        Bytes e;
        put_be32(e, c.entries[k][0]);
        put_be16(e, c.entries[k][1]);
        put_be16(e, c.entries[k][2]);
        for (size_t j = 0; j < 8; j++) b[size_t(at) + j] = e[j];
    }
    put_be16(b, 0x4E75);
    return b;
}

}  // namespace kit
