// A pack builder that only waits (two minutes), for the Windows check that
// the builder ends with the program: it is surely still running when the
// program is ended, whatever the machine's speed. Placed beside the
// program as tilesmith.exe; writes nothing.
#include <windows.h>

int main() {
    Sleep(120000);
    return 0;
}
