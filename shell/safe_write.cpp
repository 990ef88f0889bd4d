#include "shell/safe_write.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct Block {
    const void* data;
    size_t n;
};

int fill_block(FILE* f, void* ctx) {
    const Block* b = static_cast<const Block*>(ctx);
    return b->n == 0 || std::fwrite(b->data, 1, b->n, f) == b->n;
}

}  // namespace

int write_replace(const char* path, int (*fill)(FILE* f, void* ctx), void* ctx) {
    if (!path || !*path || !fill) return 0;
    char tmp[4096];
    const size_t len = std::strlen(path);
    if (len + 5 > sizeof tmp) return 0;
    std::memcpy(tmp, path, len);
    std::memcpy(tmp + len, ".tmp", 5);
    FILE* f = std::fopen(tmp, "wb");
    if (!f) return 0;
    bool ok = fill(f, ctx) != 0;
    if (std::fflush(f) != 0 || std::ferror(f)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    std::error_code ec;
    if (ok) {
        fs::rename(fs::path(tmp), fs::path(path), ec);
        ok = !ec;
    }
    if (!ok) fs::remove(fs::path(tmp), ec);
    return ok ? 1 : 0;
}

int write_replace_bytes(const char* path, const void* data, size_t n) {
    Block b{data, n};
    return write_replace(path, fill_block, &b);
}
