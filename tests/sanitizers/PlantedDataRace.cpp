// Two threads write one counter with no lock between them.
#include <cstdio>
#include <thread>

namespace {
int g_counter = 0;
void Bump() {
    for (int i = 0; i < 1000; ++i) ++g_counter;
}
}  // namespace

int main() {
    std::thread first(Bump);
    std::thread second(Bump);
    first.join();
    second.join();
    std::printf("%d\n", g_counter);
    return 0;
}
