// The keys the game answers in its frame.
#pragma once

// F12 pushed: a screenshot into the next free "Screenshot/N.jpg".
void GameKeys();
