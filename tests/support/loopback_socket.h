#pragma once
// The few socket calls the local test servers make, on both systems (BSD
// sockets here, Winsock on Windows). Everything binds to 127.0.0.1 only.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string>

namespace tovrelle::testing {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline const SocketHandle NO_SOCKET = INVALID_SOCKET;
#else
using SocketHandle = int;
inline const SocketHandle NO_SOCKET = -1;
#endif

// A stream socket bound to 127.0.0.1 on a port the system picks.
inline SocketHandle open_loopback_socket() {
#ifdef _WIN32
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return NO_SOCKET;
#endif
    const SocketHandle handle = socket(AF_INET, SOCK_STREAM, 0);
    if (handle == NO_SOCKET) return handle;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return handle;
}

inline int local_port(SocketHandle handle) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// True when the socket has something to read (or a connection to accept)
// within `milliseconds`.
inline bool wait_readable(SocketHandle handle, int milliseconds) {
#ifdef _WIN32
    WSAPOLLFD waiting{handle, POLLRDNORM, 0};
    return WSAPoll(&waiting, 1, milliseconds) > 0;
#else
    pollfd waiting{handle, POLLIN, 0};
    return poll(&waiting, 1, milliseconds) > 0;
#endif
}

// Bytes received, 0 at the end of the stream, negative on failure.
inline long receive_some(SocketHandle handle, char* buffer, std::size_t size) {
    return static_cast<long>(recv(handle, buffer, static_cast<int>(size), 0));
}

inline void send_text(SocketHandle handle, const std::string& text) {
#ifdef _WIN32
    send(handle, text.data(), static_cast<int>(text.size()), 0);
#else
    send(handle, text.data(), text.size(), MSG_NOSIGNAL);
#endif
}

inline void close_socket(SocketHandle handle) {
#ifdef _WIN32
    closesocket(handle);
#else
    close(handle);
#endif
}

}  // namespace tovrelle::testing
