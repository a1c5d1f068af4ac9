#pragma once
// Where the main run loop waits for input and how other threads wake it. The default source is an
// eventfd; a window backend supplies its own (wait in its event queue, wake by posting an event).

class NSRunLoopEventSource {
public:
    virtual ~NSRunLoopEventSource() = default;

    // Main thread. Blocks until input is pending, wake() was called (since the last wait), or the
    // timeout has passed. A negative timeout means no limit. Returning early is allowed; a source
    // that counts in whole milliseconds should round the timeout up so the loop does not spin.
    virtual void wait(double timeoutSeconds) = 0;

    // Any thread. Makes the current wait, or the next one, return at once.
    virtual void wake() = 0;

    // Main thread. Handles the input that has arrived, without blocking.
    virtual void dispatchInput() = 0;
};
