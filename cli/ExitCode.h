// What pellicon-cli's exit status says, for scripts.
#pragma once

namespace ExitCode {
inline constexpr int DONE = 0;         // every controller did what was asked
inline constexpr int SOME_FAILED = 1;  // at least one controller failed (a fault, a refusal, a bad answer)
inline constexpr int USAGE = 2;        // the command line or a name in it was wrong; nothing was sent
inline constexpr int UNREACHABLE = 3;  // every controller that failed could not be reached at all
}  // namespace ExitCode
