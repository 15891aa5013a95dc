/*
 * Serves the executable's own payloads through one shared payload_source, asking the platform for
 * each id's bytes by its number.
 */
#include "payload/payload.h"

#include "platform/platform.h"

namespace payload {

namespace {

class embedded_source : public payload_source {
public:
    std::optional<std::string_view> bytes_of(payload_id id) const override {
        return platform::payload_bytes(static_cast<std::uint16_t>(id));
    }
};

}  // namespace

const payload_source& embedded_payloads() {
    // A function-local static, made on the first call, so every caller shares it for the program's
    // whole run.
    static const embedded_source source;
    return source;
}

}  // namespace payload
