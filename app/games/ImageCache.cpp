/*
 * Holds one process-wide finder function and calls it on each lookup, so no cache pointer is kept
 * here.
 */
#include "app/games/ImageCache.h"

namespace Vantor {

namespace {
ImageCache::Finder& CurrentFinder() {
    static ImageCache::Finder finder;
    return finder;
}
}  // namespace

void ImageCache::SetFinder(Finder finder) {
    CurrentFinder() = std::move(finder);
}

ImageCache* ImageCache::Find() {
    const auto& finder = CurrentFinder();
    return finder ? finder() : nullptr;
}

}  // namespace Vantor
