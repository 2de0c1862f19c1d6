// Paired measurements: a figure and its baseline run alternately, in random order, within one
// benchmark, so that noise of a shared machine (other builds, frequency changes, the peer's
// scheduling) hits both alike and their ratio shows a change of our own code.
//
// Each iteration runs both once. Counters (medians over all iterations):
//   fig_us, base_us, ratio              wall time of one run and figure / baseline
//   fig_cpu_us, base_cpu_us, cpu_ratio  CPU time of the measuring thread, which leaves out a
//                                       peer process such as the controller emulator
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <random>
#include <vector>

namespace paired {

inline double thread_cpu_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

inline double wall_ns()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

inline double median(std::vector<double> &v)
{
    if (v.empty())
        return 0;
    const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), middle, v.end());
    return *middle;
}

struct Samples {
    std::vector<double> wall, cpu;

    template <typename F>
    void measure(F &f)
    {
        const double w0 = wall_ns();
        const double c0 = thread_cpu_ns();
        f();
        const double c1 = thread_cpu_ns();
        const double w1 = wall_ns();
        wall.push_back(w1 - w0);
        cpu.push_back(c1 - c0);
    }
};

// Runs `figure` and `baseline` once per iteration in random order and reports the counters
// above. Both must do the same amount of work per run.
template <typename Figure, typename Baseline>
void run(benchmark::State &state, Figure &&figure, Baseline &&baseline)
{
    std::mt19937 order(20240611u);
    Samples fig, base;
    for (auto _ : state) {
        if (order() & 1u) {
            fig.measure(figure);
            base.measure(baseline);
        } else {
            base.measure(baseline);
            fig.measure(figure);
        }
    }
    const double fig_us = median(fig.wall) / 1e3, base_us = median(base.wall) / 1e3;
    const double fig_cpu_us = median(fig.cpu) / 1e3, base_cpu_us = median(base.cpu) / 1e3;
    state.counters["fig_us"] = fig_us;
    state.counters["base_us"] = base_us;
    state.counters["ratio"] = base_us > 0 ? fig_us / base_us : 0;
    state.counters["fig_cpu_us"] = fig_cpu_us;
    state.counters["base_cpu_us"] = base_cpu_us;
    state.counters["cpu_ratio"] = base_cpu_us > 0 ? fig_cpu_us / base_cpu_us : 0;
}

}  // namespace paired
