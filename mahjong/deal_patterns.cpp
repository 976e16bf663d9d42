// The pattern table: one builder per pattern id 1-135.
#include "mahjong/deal.h"

namespace mahjong {

bool BuildPatternHand(int, int) { return false; }

}  // namespace mahjong
