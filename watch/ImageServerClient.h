// A reading client of the controller's process-image server (the Kavrin server, TCP port 55234):
// the whole image, again and again, for the fast trace. Only the requests that read are sent, so
// the client needs no write access on the server. Every wait is bounded by the timeout, and
// `cancel` (from any thread) ends a wait within a few milliseconds.
#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

class ImageServerError final : public std::runtime_error {
public:
    enum class Kind {
        Unreachable,    // no connection could be made
        Timeout,        // no (complete) answer within the timeout
        Dropped,        // the server closed the connection
        Garbage,        // an answer that is not what the protocol says
        ConfigChanged,  // the controller's configuration changed: the traced IOs may have moved
        Cancelled,
    };
    ImageServerError(Kind kind, const std::string &detail) : std::runtime_error(detail), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class ImageServerClient final {
public:
    static constexpr int DEFAULT_PORT = 55234;
    static constexpr int IMAGE_SIZE = 4096;
    using Image = std::array<std::uint8_t, IMAGE_SIZE>;

    ImageServerClient(std::string host, int port, int timeout_ms);
    ~ImageServerClient();
    ImageServerClient(const ImageServerClient &) = delete;
    ImageServerClient &operator=(const ImageServerClient &) = delete;

    // Connects and remembers the configuration's hash. Throws ImageServerError.
    void connect();
    // The same over a stream socket connected elsewhere (a forward through the SSH tunnel);
    // takes ownership of `fd` in any case.
    void adopt(int fd);
    // Reads the whole image. Throws ImageServerError.
    void read_image(Image &image);
    // Asks for the keep-alive answer and the configuration's hash: a server that lost its place
    // in the protocol, or a controller whose configuration changed, shows here.
    void check();
    // Says goodbye when connected; never throws.
    void close();
    // Makes a running or later wait fail with Cancelled; any thread.
    void cancel() { cancelled_.store(true); }

private:
    using Clock = std::chrono::steady_clock;
    // The socket blocks, each wait at most one slice, so that a cancel is seen; then the
    // configuration's hash.
    void start_session();
    void send_all(const std::uint8_t *data, size_t size);
    // Exactly `size` bytes; one byte more is an answer out of protocol.
    void receive_exact(std::uint8_t *data, size_t size);
    // After a wait that found nothing: cancelled, or past the deadline?
    void check_wait(const char *what, Clock::time_point deadline);
    // Waits until the socket is ready for `events`, in slices so that cancel is seen.
    void wait_for(short events, const char *what, Clock::time_point deadline);
    std::array<std::uint8_t, 16> hash();

    std::string host_;
    int port_;
    int timeout_ms_;
    int fd_ = -1;
    std::array<std::uint8_t, 16> hash_{};
    std::atomic<bool> cancelled_{false};
};
