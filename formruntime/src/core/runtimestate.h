#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/destroyedwindows.h"

namespace fr {

class Announcer;
class Canvas;
class DecodePool;

// Everything the runtime keeps for the whole process, in one object: initRuntime makes it, and
// the test support resets it between tests (resetRuntimeForTesting). The code of each part
// stays with its part (events.cpp, random.cpp, canvas.cpp, announcer.cpp, the decode pool).
class RuntimeState {
public:
    struct PendingHandler {
        std::function<void()> handler;
        std::string what;
    };

    // Handlers, one at a time (events.h).
    struct Events {
        bool busy = false; // a handler runs
        bool endRequested = false;
        std::deque<PendingHandler> queue;
        std::string lastError;
        bool errorBoxes = true;
        std::vector<std::function<void()>> beforeHandlers, afterHandlers;
    } events;

    // Rnd's generator, or the sequence a test scripted in its place.
    struct Random {
        std::mt19937 generator{5489u};
        std::deque<float> script;
        bool scripted = false;
    } random;

    std::vector<Canvas*> canvases;      // every one alive, flushed after the handlers
    std::vector<Announcer*> announcers; // every one alive, told before and after the handlers
    DestroyedWindows destroyedWindows;  // installed by the program's start (runForm)
    // Started at the first decode; shut down, and started again at the next, by its own calls.
    std::unique_ptr<DecodePool, void (*)(DecodePool*)> decodePool{nullptr, nullptr};
};

// The one state, made by initRuntime (which the first call makes, where none has).
RuntimeState& runtimeState();

} // namespace fr
