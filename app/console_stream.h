// The one writer of console text: a stream buffer that hands everything to
// platform::write_console in whole GBK characters.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <streambuf>

namespace app {

class console_buffer : public std::streambuf {
public:
    explicit console_buffer(platform::console_stream stream = platform::console_stream::output);
    ~console_buffer() override;

    // The first write the stream did not take (a reader gone, a full disk),
    // if any; the run itself goes on, whatever it printed.
    const std::optional<platform::io_error>& failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void drain();
    void write(const char* gbk, std::size_t size);
    platform::console_stream stream_;
    std::optional<platform::io_error> failure_;
    char buffer_[4096];
};

}  // namespace app
