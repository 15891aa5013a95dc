#include "app/game_state.h"

#include "app/settings.h"
#include "core/failure.h"
#include "integrity/md5.h"
#include "manual/zip_directory.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"
#include "textpatch/text_install.h"

namespace app {

namespace {

using core::game_folder;

[[noreturn]] void fail(const platform::io_error& error) {
    core::fail(core::failure_code::game_file_unavailable, platform::describe(error));
}

std::string_view table(payload::payload_id id) {
    const std::optional<std::string_view> bytes = payload::bytes_of(id);
    if (!bytes) core::fail(core::failure_code::payload_unavailable);
    return *bytes;
}

}  // namespace

text_state game_state::text() {
    const textpatch::text_inspection found = textpatch::inspect_text_region(
        files_, table(payload::payload_id::chinese_table), table(payload::payload_id::english_table));
    switch (found.result) {
    case textpatch::text_reading::no_asset: return text_state::no_asset;
    case textpatch::text_reading::no_text_record: return text_state::no_record;
    case textpatch::text_reading::found: break;
    }
    switch (found.content) {
    case textpatch::region_content::first_table: return text_state::translation_installed;
    case textpatch::region_content::second_table: return text_state::english_original;
    case textpatch::region_content::damaged: return text_state::damaged;
    case textpatch::region_content::other: break;
    }
    return text_state::other_text;
}

bool game_state::present(const std::filesystem::path& name) {
    auto known = present_.find(name);
    if (known == present_.end()) {
        const platform::io_result<platform::entry_kind> kind = files_.inspect(name);
        if (!kind) fail(kind.error());
        known = present_.emplace(name, *kind != platform::entry_kind::absent).first;
    }
    return known->second;
}

bool game_state::is_english_original(const std::filesystem::path& file) {
    auto known = digests_.find(file);
    if (known == digests_.end()) {
        const platform::io_result<std::string> digest = integrity::digest_of_file(files_, file);
        if (!digest) fail(digest.error());
        known = digests_.emplace(file, *digest).first;
    }
    return known->second == settings.manual_digest;
}

bool game_state::archive_holds_translation() {
    if (!present(game_folder::archive())) return false;
    platform::io_result<std::unique_ptr<platform::readable_file>> archive =
        files_.open_for_reading(game_folder::archive());
    if (!archive) fail(archive.error());

    std::unique_ptr<platform::readable_file> pages;
    if (developer_mode_) {
        // The translators' own pages; without them nothing is known to be
        // installed.
        platform::io_result<std::unique_ptr<platform::readable_file>> developer_pages =
            files_.open_for_reading(game_folder::developer_pages());
        if (!developer_pages) return false;
        pages = std::move(*developer_pages);
    } else {
        pages = std::make_unique<platform::memory_file>(table(payload::payload_id::page_archive));
    }
    const platform::io_result<manual::pages_presence> found = manual::find_pages(**archive, *pages);
    if (!found) fail(found.error());
    return *found == manual::pages_presence::present;
}

archive_state game_state::archive() {
    if (!present(game_folder::archive())) return archive_state::absent;
    if (archive_holds_translation()) return archive_state::translation_installed;
    if (is_english_original(game_folder::archive())) return archive_state::english_original;
    return archive_state::other;
}

bool game_state::backup_present() { return present(game_folder::backup()); }

backup_state game_state::backup() {
    if (!backup_present()) return backup_state::absent;
    return is_english_original(game_folder::backup()) ? backup_state::english_original : backup_state::other;
}

bool game_state::working_files_left() {
    for (const std::filesystem::path& name : game_folder::working_files()) {
        if (present(name)) return true;
    }
    return false;
}

}  // namespace app
