#include "x11windows.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb replies are malloc'ed and freed with free().
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T *raw)
{
    return Reply<T>(raw, &std::free);
}

} // namespace

X11Windows::X11Windows(const QString &displayName)
{
    int screenNumber = 0;
    connection = xcb_connect(displayName.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem > 0)
        root = screens.data->root;
}

X11Windows::~X11Windows()
{
    xcb_disconnect(connection);
}

bool X11Windows::isConnected() const
{
    return xcb_connection_has_error(connection) == 0 && root != 0;
}

std::uint32_t X11Windows::atom(const char *name) const
{
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    const auto answer = reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return answer ? answer->atom : std::uint32_t(XCB_ATOM_NONE);
}

std::uint32_t X11Windows::windowTitled(const QString &title) const
{
    const auto tree =
        reply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    const QByteArray wanted = title.toUtf8();
    const std::uint32_t utf8 = atom("UTF8_STRING");
    const std::uint32_t netWmName = atom("_NET_WM_NAME");
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        const auto name = reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[index], netWmName, utf8, 0, 1024),
            nullptr));
        if (!name)
            continue;
        const QByteArray text(static_cast<const char *>(xcb_get_property_value(name.get())),
                              xcb_get_property_value_length(name.get()));
        if (text.startsWith(wanted))
            return children[index];
    }
    return 0;
}

bool X11Windows::isShown(std::uint32_t window) const
{
    const auto attributes = reply(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

void X11Windows::requestClose(std::uint32_t window) const
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection);
}
