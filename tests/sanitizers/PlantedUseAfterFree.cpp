// Reads through a reference that a vector's growth has left pointing at freed memory.
#include <cstdio>
#include <vector>

int main() {
    std::vector<int> values{1, 2, 3};
    const int& first = values.front();
    values.resize(1000);
    std::printf("%d\n", first);
    return 0;
}
