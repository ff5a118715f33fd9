// zrlpack's entry point: dispatches to the commands.
#include "packerror.h"

#include <cstdio>

#ifdef _WIN32
int wmain() {
#else
int main() {
#endif
    std::fputs("zrlpack: no command yet\n", stderr);
    return 2;
}
