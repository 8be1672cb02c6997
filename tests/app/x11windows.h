#pragma once

// The test's own connection to an X server, to act on another process's
// windows as a desktop would.

#include <QString>

#include <cstdint>

struct xcb_connection_t;

class X11Windows
{
public:
    explicit X11Windows(const QString &displayName);
    ~X11Windows();
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool isConnected() const;
    // The top-level window whose title starts with this one (Qt may append
    // the application's name), or 0 when there is none.
    std::uint32_t windowTitled(const QString &title) const;
    // Whether the window is mapped and so shown.
    bool isShown(std::uint32_t window) const;
    // Asks the window to close, as a window manager does when the user
    // clicks its close button (WM_DELETE_WINDOW).
    void requestClose(std::uint32_t window) const;

private:
    std::uint32_t atom(const char *name) const;

    xcb_connection_t *connection = nullptr;
    std::uint32_t root = 0;
};
