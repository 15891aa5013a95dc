// Payloads: the files, pictures and tunes carried inside the executable,
// each known by its id (payload/payload_table.txt). The parts that use them
// are handed a payload_source: the executable's own in the installer, a
// set of their own in tests and benchmarks.
#pragma once

#include "payload/payload_ids.h"  // generated from payload/payload_table.txt

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace payload {

class payload_source {
public:
    virtual ~payload_source() = default;
    // The payload's bytes, valid while the source lives. Nothing when the
    // payload is missing or empty.
    virtual std::optional<std::string_view> bytes_of(payload_id id) const = 0;
};

// The payloads the executable carries, where they lie in it, never copied;
// they stay valid while the program runs.
const payload_source& embedded_payloads();

// Some payloads held in memory, the others from another source: what a test
// or a benchmark puts in place of the installer's own.
class replaced_payloads : public payload_source {
public:
    explicit replaced_payloads(const payload_source& others) : others_(others) {}
    // Puts bytes in place of the payload; empty bytes make it missing.
    replaced_payloads& replace(payload_id id, std::string bytes) {
        replaced_[id] = std::move(bytes);
        return *this;
    }
    std::optional<std::string_view> bytes_of(payload_id id) const override {
        const auto found = replaced_.find(id);
        if (found == replaced_.end()) return others_.bytes_of(id);
        if (found->second.empty()) return std::nullopt;
        return std::string_view(found->second);
    }

private:
    const payload_source& others_;
    std::map<payload_id, std::string> replaced_;
};

// How writing a payload out ended.
enum class write_result { written, payload_unavailable, file_not_written };

}  // namespace payload
