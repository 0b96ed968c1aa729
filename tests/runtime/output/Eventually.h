#pragma once

#include <chrono>
#include <thread>

namespace QivTest {

// Polls until `done` holds, for at most a minute, which only a hung
// output's thread takes on a busy machine; whether it held. For what an
// output's own thread does, which a test can only wait for.
template <typename Predicate>
bool Eventually(Predicate done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace QivTest
