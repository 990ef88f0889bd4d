#include "common/os.h"
#include "tools/tilesmith/tilesmith.h"

int main(int argc, char** argv) {
    os_utf8_args(&argc, &argv);
    return tilesmith_main(argc, argv);
}
