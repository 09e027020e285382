#pragma once

struct _XDisplay;

namespace quonvera::test {

// Moves the pointer and clicks as the X server sees it from a mouse, through XTEST.
class XTestPointer {
public:
    // Throws std::runtime_error without an X display or the XTEST extension.
    XTestPointer();
    ~XTestPointer();
    XTestPointer(const XTestPointer&) = delete;
    XTestPointer& operator=(const XTestPointer&) = delete;

    // A left click at (x, y) of the screen; the events have reached the server on return.
    void click(int x, int y);

private:
    _XDisplay* display_;
};

}  // namespace quonvera::test
