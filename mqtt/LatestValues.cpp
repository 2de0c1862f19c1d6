/*
 * Keeps the latest sample of each topic in a map, plus a FIFO of pointers to the slots changed
 * since they were last taken. put and take share one mutex, so the network thread can write while
 * the GUI thread reads. A topic's slot is only marked pending once between two takes.
 */
#include "mqtt/LatestValues.h"

#include <algorithm>
#include <cstring>

LatestValues::LatestValues(std::size_t max_topics, std::size_t max_payload)
    : max_topics_(max_topics), max_payload_(max_payload)
{
}

void LatestValues::put(const char *topic, const void *payload, std::size_t size, std::int64_t received_ms)
{
    // The stored payload is cut to max_payload_, but full_size keeps the real size: with a limit
    // of 1024, a 5000-byte message stores 1024 bytes and full_size 5000.
    const std::size_t kept = std::min(size, max_payload_);
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = slots_.find(topic);
    if (found == slots_.end()) {
        // Only new topics are refused at the limit; topics already kept keep updating.
        if (slots_.size() >= max_topics_) {
            ++refused_;
            return;
        }
        found = slots_.emplace(topic, Slot{}).first;
        // The sample's topic is copied from the map's key, so a slot knows its own topic when it
        // is taken.
        found->second.sample.topic = found->first;
    }
    Slot &slot = found->second;
    slot.sample.payload.assign(static_cast<const char *>(payload), kept);
    slot.sample.full_size = size;
    slot.sample.received_ms = received_ms;
    ++slot.sample.count;
    // A slot already queued is only overwritten in place, so the deque never holds the same slot
    // twice.
    if (slot.pending) {
        ++dropped_;
    } else {
        slot.pending = true;
        pending_.push_back(&slot);  // unordered_map keeps its elements in place on rehash
    }
}

LatestValues::Batch LatestValues::take(std::size_t max)
{
    Batch batch;
    std::lock_guard<std::mutex> lock(mutex_);
    // Slots are taken in the order they first became pending; those past `max` stay queued with
    // their pending flag still set.
    const std::size_t count = std::min(max, pending_.size());
    batch.updates.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Slot *slot = pending_.front();
        pending_.pop_front();
        batch.updates.push_back(slot->sample);
        slot->pending = false;
    }
    // Both counters are running totals since construction; neither take nor clear resets them.
    batch.dropped = dropped_;
    batch.refused = refused_;
    return batch;
}

std::size_t LatestValues::pending() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

void LatestValues::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // pending_ holds pointers into slots_, so both are emptied under the same lock.
    pending_.clear();
    slots_.clear();
}

std::size_t LatestValues::topic_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return slots_.size();
}
