#include "ScreenPlacement.h"

#include <algorithm>
#include <cstdint>

namespace sayo {

namespace {

std::int64_t overlap(const Rect& a, const Rect& b)
{
    const std::int64_t w = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const std::int64_t h = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    return w * h;
}

// How far apart two rectangles are (0 when they touch or overlap), squared.
std::int64_t distance2(const Rect& a, const Rect& b)
{
    const std::int64_t dx = std::max({0, b.left - a.right, a.left - b.right});
    const std::int64_t dy = std::max({0, b.top - a.bottom, a.top - b.bottom});
    return dx * dx + dy * dy;
}

bool contains(const Rect& outer, const Rect& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right
        && inner.bottom <= outer.bottom;
}

// The start of a span of length size placed inside [low, high): moved the least, at low when it cannot fit.
int clampSpan(int start, int size, int low, int high)
{
    return std::max(low, std::min(start, high - size));
}

} // namespace

Point placeOnScreens(const Rect& window, const std::vector<Rect>& screens)
{
    const Point unchanged{window.left, window.top};
    if (screens.empty())
        return unchanged;
    for (const Rect& s : screens) {
        if (contains(s, window))
            return unchanged;
    }
    const Rect* best = &screens.front();
    for (const Rect& s : screens) {
        const std::int64_t o = overlap(window, s);
        const std::int64_t bestOverlap = overlap(window, *best);
        if (o > bestOverlap || (o == bestOverlap && o == 0 && distance2(window, s) < distance2(window, *best)))
            best = &s;
    }
    return {clampSpan(window.left, window.width(), best->left, best->right),
        clampSpan(window.top, window.height(), best->top, best->bottom)};
}

} // namespace sayo
