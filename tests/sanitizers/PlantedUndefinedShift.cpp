// Shifts by more than the width of the type; the process must end with the report, not go on.
#include <cstdio>
#include <cstdlib>

int main(int argc, char**) {
    const int width = 31 + argc + std::atoi("1");
    const int shifted = 1 << width;
    std::printf("%d\n", shifted);
    return 0;
}
