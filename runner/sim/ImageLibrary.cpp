// The image library's PNG writer and loader, opened on first use: it and what it pulls in are
// needed only for screenshots and web pages, never for a frame, so start-up does not map them.

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>

namespace {

void* Function(const char* name) {
    static void* const library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

}  // namespace

extern "C" int IMG_SavePNG(SDL_Surface* surface, const char* file) {
    using Save = int (*)(SDL_Surface*, const char*);
    static const auto save = reinterpret_cast<Save>(Function("IMG_SavePNG"));
    if (!save) return SDL_SetError("the image library (SDL2_image) cannot be loaded");
    return save(surface, file);
}

extern "C" SDL_Surface* IMG_Load_RW(SDL_RWops* source, int freeSource) {
    using Load = SDL_Surface* (*)(SDL_RWops*, int);
    static const auto load = reinterpret_cast<Load>(Function("IMG_Load_RW"));
    if (!load) {
        if (freeSource && source) SDL_RWclose(source);
        SDL_SetError("the image library (SDL2_image) cannot be loaded");
        return nullptr;
    }
    return load(source, freeSource);
}
