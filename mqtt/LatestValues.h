// The latest message of every topic, between the network thread that receives and the GUI thread
// that shows. The network thread overwrites a topic's value; the GUI thread takes what changed
// since its last look, in slices. A value overwritten before it was taken is counted as
// dropped, never queued: a flood costs memory for one value per topic, not per message.
// The memory is bounded by the number of topics kept and the bytes kept of each payload.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct MqttSample {
    std::string topic;
    std::string payload;         // at most LatestValues::max_payload() bytes of it
    std::uint64_t full_size = 0;  // the payload's size at the broker
    std::int64_t received_ms = 0;  // wall-clock time of its arrival
    std::uint64_t count = 0;     // messages on this topic so far
};

class LatestValues final {
public:
    static constexpr std::size_t DEFAULT_MAX_TOPICS = 200000;
    static constexpr std::size_t DEFAULT_MAX_PAYLOAD = 1024;  // the view shows 256 characters

    explicit LatestValues(std::size_t max_topics = DEFAULT_MAX_TOPICS,
                          std::size_t max_payload = DEFAULT_MAX_PAYLOAD);
    LatestValues(const LatestValues &) = delete;
    LatestValues &operator=(const LatestValues &) = delete;

    // Network thread: one message.
    void put(const char *topic, const void *payload, std::size_t size, std::int64_t received_ms);

    struct Batch {
        std::vector<MqttSample> updates;  // the topics that changed, each with its latest value
        std::uint64_t dropped = 0;        // values overwritten before they were taken, in all
        std::uint64_t refused = 0;        // messages on new topics past the limit, in all
    };
    // GUI thread: what changed since the last call, at most `max` topics: those that changed
    // first, the others stay for the next call.
    Batch take(std::size_t max = SIZE_MAX);
    // How many topics changed since they were last taken.
    std::size_t pending() const;

    // Forgets every topic (after a change of subscriptions).
    void clear();

    std::size_t max_payload() const { return max_payload_; }
    std::size_t topic_count() const;

private:
    struct Slot {
        MqttSample sample;
        bool pending = false;
    };

    const std::size_t max_topics_;
    const std::size_t max_payload_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Slot> slots_;
    std::deque<Slot *> pending_;
    std::uint64_t dropped_ = 0;
    std::uint64_t refused_ = 0;
};
