/*
 * Defines the run's shared pointer and the atomic signal state.
 */
#include "tools/quarn-play/player.h"

namespace quarnplay {

Player* player = nullptr;

std::atomic<int> firstSignal{0};
std::atomic<int> signalCount{0};
std::atomic<bool> shutDownDone{false};

} // namespace quarnplay
