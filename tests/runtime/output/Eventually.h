#pragma once

#include <chrono>
#include <thread>

namespace QivTest {

// Polls until `done` holds, for at most two seconds; whether it held. For
// what an output's own thread does, which a test can only wait for.
template <typename Predicate>
bool Eventually(Predicate done)
{
    for (int i = 0; i < 400; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace QivTest
