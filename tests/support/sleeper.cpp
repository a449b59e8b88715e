// A Windows program that only waits a minute: the runner that is running in the runner tests.
#include <windows.h>

int main() {
    Sleep(60 * 1000);
    return 0;
}
