#include "presentation/IndicatorPosition.h"

namespace quonvera {

PixelPoint indicatorTopLeft(const PixelRect& screenGeometry, const PixelRect& availableGeometry, int indicatorWidth,
                            int indicatorHeight) {
    const PixelRect& area = availableGeometry.isEmpty() ? screenGeometry : availableGeometry;
    return {area.x + (area.width - indicatorWidth) / 2,
            area.y + area.height - kIndicatorBottomMargin - indicatorHeight};
}

}  // namespace quonvera
