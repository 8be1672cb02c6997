// A second process for the camera watcher's tests, standing in for a program
// that uses a camera node:
//   nodeuser PATH hold          opens the node and holds it open;
//   nodeuser PATH stream DELAY  opens the node, DELAY milliseconds later maps
//                               it, as a program that streams maps its buffers.
// It prints "ready" once it has done so, then keeps the node until its
// standard input closes.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: nodeuser PATH hold|stream [DELAY]\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    if (std::strcmp(argv[2], "stream") == 0) {
        const long delay = argc > 3 ? std::atol(argv[3]) : 0;
        timespec pause{delay / 1000, (delay % 1000) * 1000000};
        nanosleep(&pause, nullptr);
        if (mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
