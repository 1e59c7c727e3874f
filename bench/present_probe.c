/* Preloaded into the game or the bare program by the side-by-side script:
 * appends the CLOCK_MONOTONIC time of every present, in nanoseconds, to the
 * file named by DW_PRESENT_LOG, so both are timed the same way from outside. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static void note_present(void) {
    static int fd = -2;
    if (fd == -2) {
        const char* path = getenv("DW_PRESENT_LOG");
        fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (fd < 0) {
        return;
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[32];
    const int n = snprintf(line, sizeof line, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
    if (n > 0 && write(fd, line, (size_t)n) < 0) {
        fd = -1;
    }
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*) = NULL;
    if (!real) {
        real = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    }
    const int r = real(window);
    note_present();
    return r;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*) = NULL;
    if (!real) {
        real = (void (*)(SDL_Renderer*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    }
    real(renderer);
    note_present();
}
