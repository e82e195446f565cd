#pragma once

#include <functional>

// Runs `action` inside the application's main event loop and tells whether the application was told
// to quit (or exit) during it. Quitting only has an effect while that loop runs, so tests of quit
// handling need it; the loop gives up after 1.5 s.
bool quits_during(const std::function<void()> &action);
