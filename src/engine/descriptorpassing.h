#pragma once

// One file descriptor sent beside a few bytes over a Unix socket
// (SCM_RIGHTS): how the module hands lumaread-recognizer its connections
// and pieces, and how the helper hands pieces on to its workers. Plain
// POSIX, for both sides.

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lumaread::descriptorpassing {

// Sends size bytes of data with fd beside them (flags as sendmsg's, a
// closed peer an error, not a signal); what sendmsg returns.
inline ssize_t sendWith(int socket, const void* data, size_t size, int fd, int flags)
{
    iovec io{const_cast<void*>(data), size};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, flags | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

// Receives up to size bytes into data, and into *fd the descriptor that
// came with them, close-on-exec (-1 when none came; further ones are
// closed); *truncated when the kernel dropped descriptors that did not
// fit. What recvmsg returns.
inline ssize_t receiveWith(int socket, void* data, size_t size, int* fd, bool* truncated)
{
    iovec io{data, size};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    *fd = -1;
    *truncated = got >= 0 && (message.msg_flags & MSG_CTRUNC);
    if (got < 0)
        return got;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t k = 0; k < count; ++k) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c) + k * sizeof(int), sizeof received);
            if (*fd < 0)
                *fd = received;
            else
                ::close(received);
        }
    }
    return got;
}

} // namespace lumaread::descriptorpassing
