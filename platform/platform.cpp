// The part of the platform seam that is the same on every system, written
// once over the system's own calls.
#include "platform/platform.h"

namespace platform {

namespace {

class steady_time : public time_source {
public:
    std::chrono::milliseconds now() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
    void sleep_for(std::chrono::milliseconds duration) override {
        if (duration.count() > 0) pause_for(static_cast<unsigned>(duration.count()));
    }
};

}  // namespace

time_source& system_time() {
    static steady_time time;
    return time;
}

}  // namespace platform
