/*
 * Speaks the image server's request-answer protocol over one TCP socket. Each request is a 16-byte
 * header; hash, read_image and check send one with send_all and read a fixed-size answer with
 * receive_exact. connect resolves the host and tries each address with a non-blocking connect
 * bounded by the timeout; connect and adopt both end in start_session, which switches the socket
 * to blocking reads and writes of at most one short slice and records the configuration hash. Each
 * wait loops over slices, looking at the atomic cancelled_ flag and one deadline per call; cancel
 * is the only member meant for other threads.
 */
#include "watch/ImageServerClient.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

using Header = std::array<std::uint8_t, 16>;
constexpr int WAIT_SLICE_MS = 20;  // how soon a cancel is seen

// Bytes 0 and 15 are fixed, bytes 1 and 2 carry the request's two characters, and the rest stay
// zero unless a request fills them.
Header header(char a, char b)
{
    Header h{};
    h[0] = 0x01;
    h[1] = std::uint8_t(a);
    h[2] = std::uint8_t(b);
    h[15] = 0x17;
    return h;
}

// "DA": position and length in the host's byte order, as the server expects them.
Header read_header(std::uint16_t position, std::uint16_t length)
{
    // memcpy copies the host's own byte order with no conversion: bytes 3–4 position, 5–6 length.
    Header h = header('D', 'A');
    std::memcpy(&h[3], &position, 2);
    std::memcpy(&h[5], &length, 2);
    return h;
}

}  // namespace

ImageServerClient::ImageServerClient(std::string host, int port, int timeout_ms)
    : host_(std::move(host)), port_(port), timeout_ms_(timeout_ms)
{
}

ImageServerClient::~ImageServerClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ImageServerClient::connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port_);
    if (const int rc = getaddrinfo(host_.c_str(), service.c_str(), &hints, &found); rc != 0)
        throw ImageServerError(ImageServerError::Kind::Unreachable, gai_strerror(rc));
    std::string reason = "no address";
    // The loop ends at the first address that connects, because fd_ then holds it.
    for (addrinfo *a = found; a && fd_ < 0; a = a->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS at once and the wait for it can be bounded
        // and cancelled.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        // fd_ is set before connecting because wait_for polls fd_, not the local fd.
        fd_ = fd;
        try {
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                if (errno != EINPROGRESS)
                    throw ImageServerError(ImageServerError::Kind::Unreachable, std::strerror(errno));
                wait_for(POLLOUT, "connect", Clock::now() + std::chrono::milliseconds(timeout_ms_));
                int error = 0;
                socklen_t size = sizeof error;
                // Once writable, SO_ERROR tells whether the connection succeeded or failed.
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0)
                    throw ImageServerError(ImageServerError::Kind::Unreachable, std::strerror(error));
            }
        } catch (const ImageServerError &e) {
            ::close(fd);
            fd_ = -1;
            // A cancel stops the search at once; any other failure is kept as the reason and the
            // next address is tried, so the last failure is what gets reported.
            if (e.kind() == ImageServerError::Kind::Cancelled) {
                freeaddrinfo(found);
                throw;
            }
            reason = e.what();
        }
    }
    freeaddrinfo(found);
    if (fd_ < 0)
        throw ImageServerError(ImageServerError::Kind::Unreachable, reason);
    const int on = 1;
    // Requests are only 16 bytes; without TCP_NODELAY Nagle's algorithm could hold each one back
    // waiting for the previous answer's ACK.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    start_session();
}

void ImageServerClient::adopt(int fd)
{
    // Any earlier socket is closed first, so only one socket is ever held.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    start_session();
}

void ImageServerClient::start_session()
{
    // Blocking reads with a short socket timeout: one call per answer in the common case, where
    // a poll before each read would double the calls; the slice bounds how late a cancel is seen.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // With a 20 ms slice, a receive under a 1000 ms timeout wakes about 50 times to look at cancel
    // and the deadline.
    timeval slice{0, WAIT_SLICE_MS * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
    try {
        // The first hash request also serves as a probe that the peer speaks this protocol.
        hash_ = hash();
    } catch (const ImageServerError &e) {
        // A port that takes connections but speaks no image protocol is no image server.
        ::close(fd_);
        fd_ = -1;
        if (e.kind() == ImageServerError::Kind::Cancelled)
            throw;
        throw ImageServerError(ImageServerError::Kind::Unreachable, e.what());
    }
}

std::array<std::uint8_t, 16> ImageServerClient::hash()
{
    const Header h = header('P', 'H');
    send_all(h.data(), h.size());
    std::array<std::uint8_t, 16> answer{};
    receive_exact(answer.data(), answer.size());
    return answer;
}

void ImageServerClient::read_image(Image &image)
{
    // Answers that come at once never wait, so the cancel is looked at here as well.
    if (cancelled_.load(std::memory_order_relaxed))
        throw ImageServerError(ImageServerError::Kind::Cancelled, "cancelled");
    // Built once: position 0 and length IMAGE_SIZE (4096) ask for the whole image in one request.
    static const Header h = read_header(0, IMAGE_SIZE);
    send_all(h.data(), h.size());
    receive_exact(image.data(), image.size());
}

void ImageServerClient::check()
{
    const Header h = header(0x06, 0x16);
    send_all(h.data(), h.size());
    std::array<std::uint8_t, 2> answer{};
    receive_exact(answer.data(), answer.size());
    // The answer must echo the request's two bytes; anything else means the stream is out of step.
    if (answer[0] != 0x06 || answer[1] != 0x16)
        throw ImageServerError(ImageServerError::Kind::Garbage, "wrong keep-alive answer");
    // Compared with the hash recorded in start_session.
    if (hash() != hash_)
        throw ImageServerError(ImageServerError::Kind::ConfigChanged, "configuration hash changed");
}

void ImageServerClient::close()
{
    if (fd_ < 0)
        return;
    // The goodbye is sent without waiting and its result ignored, so close never blocks or throws;
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const Header h = header('E', 'X');
    ::send(fd_, h.data(), h.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd_, SHUT_WR);
    ::close(fd_);
    fd_ = -1;
}

void ImageServerClient::wait_for(short events, const char *what, Clock::time_point deadline)
{
    for (;;) {
        if (cancelled_.load())
            throw ImageServerError(ImageServerError::Kind::Cancelled, "cancelled");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            throw ImageServerError(ImageServerError::Kind::Timeout, what);
        pollfd p{fd_, events, 0};
        // Each poll waits at most one slice: with 35 ms left it polls 20 ms, then 15, then throws
        // Timeout.
        const int rc = ::poll(&p, 1, int(std::min<long long>(left, WAIT_SLICE_MS)));
        if (rc > 0)
            return;  // ready, or an error that the next call reports
        // An interrupted poll simply loops; a timed-out slice (rc 0) loops too, re-checking cancel
        // and deadline.
        if (rc < 0 && errno != EINTR)
            throw ImageServerError(ImageServerError::Kind::Dropped, std::strerror(errno));
    }
}

void ImageServerClient::check_wait(const char *what, Clock::time_point deadline)
{
    if (cancelled_.load())
        throw ImageServerError(ImageServerError::Kind::Cancelled, "cancelled");
    // Called when a slice of the blocking socket expired; the deadline covers the whole send or
    // receive, not the slice.
    if (Clock::now() >= deadline)
        throw ImageServerError(ImageServerError::Kind::Timeout, what);
}

void ImageServerClient::send_all(const std::uint8_t *data, size_t size)
{
    if (fd_ < 0)
        throw ImageServerError(ImageServerError::Kind::Dropped, "not connected");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error here instead of a SIGPIPE; a
        // zero-byte send with data left counts as dropped.
        const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // EAGAIN here means the SO_SNDTIMEO slice ran out with the buffer still full.
            check_wait("send", deadline);
        } else {
            throw ImageServerError(ImageServerError::Kind::Dropped, n < 0 ? std::strerror(errno) : "send");
        }
    }
}

void ImageServerClient::receive_exact(std::uint8_t *data, size_t size)
{
    if (fd_ < 0)
        throw ImageServerError(ImageServerError::Kind::Dropped, "not connected");
    // One timeout for the whole answer: a server that trickles bytes still times out.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms_);
    // Room for one byte beyond the answer, in the same call: the server speaks only when asked,
    // so a byte there means it and this client no longer agree where a frame ends.
    std::uint8_t extra;
    while (size > 0) {
        // Rebuilt each pass so the first part covers only the bytes still missing.
        iovec parts[2] = {{data, size}, {&extra, 1}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = 2;
        const ssize_t n = ::recvmsg(fd_, &message, 0);
        if (n > 0) {
            // More than size bytes means the extra byte was filled.
            if (size_t(n) > size)
                throw ImageServerError(ImageServerError::Kind::Garbage, "more bytes than the answer");
            data += n;
            size -= size_t(n);
        } else if (n == 0) {
            // Zero bytes is the server's orderly close.
            throw ImageServerError(ImageServerError::Kind::Dropped, "connection closed");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            // The SO_RCVTIMEO slice ran out with nothing read.
            check_wait("receive", deadline);
        } else {
            throw ImageServerError(ImageServerError::Kind::Dropped, std::strerror(errno));
        }
    }
}
