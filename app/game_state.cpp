/*
 * Finds out what the game text and the manual's files are by reading the game folder through
 * files_, and keeps each answer. kind_of and digest_of remember their result per path, so each
 * file is inspected and hashed at most once. text() and manual_files() build their result on the
 * first call and return the kept one after that. manual_files() runs page_listing, read_stack,
 * judge_archive and find_working_files in that order, and all of them fill one
 * manual::manual_files. A file that exists but cannot be read throws game_file_unavailable through
 * fail; a missing payload throws payload_unavailable.
 */
#include "app/game_state.h"

#include "app/settings.h"
#include "core/failure.h"
#include "core/io_failure.h"
#include "integrity/md5.h"
#include "manual/zip_directory.h"
#include "payload/payload.h"
#include "platform/memory_file_system.h"

namespace app {

namespace {

using core::game_folder;

[[noreturn]] void fail(const platform::io_error& error) {
    core::fail(core::failure_code::game_file_unavailable, error);
}

// Throws payload_unavailable when bytes_of gives nothing for id, so callers never see an empty
// optional.
std::string_view required(const payload::payload_source& payloads, payload::payload_id id) {
    const std::optional<std::string_view> bytes = payloads.bytes_of(id);
    if (!bytes) core::fail(core::failure_code::payload_unavailable);
    return *bytes;
}

}  // namespace

const textpatch::game_text& game_state::text() {
    // Both tables are required before read_game_text is called, so a missing table throws whatever
    // the game file holds; once text_ is set, later calls read nothing.
    if (!text_) {
        text_ = textpatch::read_game_text(files_, {required(payloads_, payload::payload_id::english_table),
                                                   required(payloads_, payload::payload_id::chinese_table)});
    }
    return *text_;
}

// Absence is an answer, not an error: only a failing inspect throws. Every result, absent
// included, is kept in kinds_, so read_stack and judge_archive can ask for the same name several
// times at the cost of one inspect.
platform::entry_kind game_state::kind_of(const std::filesystem::path& name) {
    auto known = kinds_.find(name);
    if (known == kinds_.end()) {
        const platform::io_result<platform::entry_kind> kind = files_.inspect(name);
        if (!kind) fail(kind.error());
        known = kinds_.emplace(name, *kind).first;
    }
    return known->second;
}

// Reads the whole file once. The returned reference stays valid because std::map never moves its
// elements when others are inserted.
const std::string& game_state::digest_of(const std::filesystem::path& file) {
    auto known = digests_.find(file);
    if (known == digests_.end()) {
        const platform::io_result<std::string> digest = integrity::digest_of_file(files_, file);
        if (!digest) fail(digest.error());
        known = digests_.emplace(file, *digest).first;
    }
    return known->second;
}

manual::zip_listing game_state::listing_of(const std::filesystem::path& file) {
    platform::io_result<std::unique_ptr<platform::readable_file>> opened = files_.open_for_reading(file);
    if (!opened) fail(opened.error());
    const platform::io_result<manual::zip_listing> listing = manual::read_zip_listing(**opened);
    if (!listing) fail(listing.error());
    return *listing;
}

std::optional<manual::zip_listing> game_state::page_listing() {
    std::optional<manual::zip_listing> pages;
    if (developer_mode_) {
        // The translators' own pages; without them nothing is known to be
        // installed.
        platform::io_result<std::unique_ptr<platform::readable_file>> developer_pages =
            files_.open_for_reading(game_folder::developer_pages());
        if (!developer_pages && developer_pages.error().kind == platform::error_kind::not_found) return std::nullopt;
        if (!developer_pages) fail(developer_pages.error());
        const platform::io_result<manual::zip_listing> listing = manual::read_zip_listing(**developer_pages);
        if (!listing) fail(listing.error());
        pages = *listing;
    } else {
        platform::memory_file carried(required(payloads_, payload::payload_id::page_archive));
        const platform::io_result<manual::zip_listing> listing = manual::read_zip_listing(carried);
        if (!listing) fail(listing.error());
        pages = *listing;
    }
    // Both modes end here: a listing that manual::usable_pages rejects counts as no page archive
    // at all.
    if (!manual::usable_pages(*pages)) return std::nullopt;
    return pages;
}

namespace {

// The first check that applies wins. A listing of size 0 reports empty even when it is also
// incomplete, and duplicate names are only looked for in a complete listing. Otherwise it returns
// a default report, which callers compare with damage::none.
manual::damage_report damage_of(const manual::zip_listing& listing) {
    if (listing.size == 0) return {manual::damage::empty};
    if (!listing.complete) return {manual::damage::not_a_zip};
    std::string twice = manual::first_duplicate_name(listing);
    if (!twice.empty()) return {manual::damage::duplicate_name, std::move(twice)};
    return {};
}

}  // namespace

std::optional<manual::zip_listing> game_state::read_stack(manual::manual_files& facts,
                                                          const std::optional<manual::zip_listing>& pages) {
    std::vector<std::filesystem::path> stack;
    // Numbers are tried from 1 upward, and the first absent one ends the run. With 1 and 2 present
    // and 3 absent, 4 is never looked at. The unnumbered backup goes last, so the stack runs from
    // oldest to newest.
    for (int number = 1; kind_of(game_folder::older_backup(number)) != platform::entry_kind::absent; ++number) {
        stack.push_back(game_folder::older_backup(number));
    }
    if (kind_of(game_folder::backup()) != platform::entry_kind::absent) stack.push_back(game_folder::backup());
    std::optional<manual::zip_listing> newest;
    for (const std::filesystem::path& name : stack) {
        manual::backup_file backup{name};
        // Reset for every backup, so after the loop newest holds a listing only when the last
        // backup of the stack was readable and undamaged. An earlier good backup never stands in
        // for a damaged newest one.
        newest.reset();
        const platform::entry_kind kind = kind_of(name);
        if (kind == platform::entry_kind::folder || kind == platform::entry_kind::other) {
            backup.kind = manual::backup_kind::damaged;
            backup.damage = {manual::damage::not_a_file};
        } else {
            manual::zip_listing listing = listing_of(name);
            backup.damage = damage_of(listing);
            if (backup.damage.what != manual::damage::none) {
                backup.kind = manual::backup_kind::damaged;
            } else {
                // The directory test comes first. The digest, which reads the whole file, is taken
                // only when the listing does not show the pages.
                if (pages && manual::holds_pages(listing, *pages)) {
                    backup.kind = manual::backup_kind::translation;
                } else if (digest_of(name) == settings.manual_digest) {
                    backup.kind = manual::backup_kind::english_original;
                }
                newest = std::move(listing);
            }
        }
        facts.backups.push_back(std::move(backup));
    }
    return newest;
}

void game_state::judge_archive(manual::manual_files& facts, const std::optional<manual::zip_listing>& pages,
                               const std::optional<manual::zip_listing>& newest) {
    using manual::archive_kind;
    const std::filesystem::path archive = game_folder::archive();
    if (kind_of(archive) == platform::entry_kind::absent) return;
    const manual::zip_listing listing = listing_of(archive);
    facts.archive_damage = damage_of(listing);
    if (facts.archive_damage.what != manual::damage::none) {
        facts.archive = archive_kind::damaged;
        return;
    }
    facts.archive_digest = digest_of(archive);
    // With no readable newest backup there is nothing to compare against, so an archive that holds
    // the pages counts as translation_installed.
    if (pages && manual::holds_pages(listing, *pages)) {
        // Everything else must be the newest backup's: entries added or
        // changed since the install are no part of it.
        facts.archive = !newest || manual::only_pages_over(listing, *pages, *newest)
                            ? archive_kind::translation_installed
                            : archive_kind::translation_changed;
    } else {
        facts.archive =
            facts.archive_digest == settings.manual_digest ? archive_kind::english_original : archive_kind::other;
    }
    // facts.backups.back() is the backup that newest came from, because only the last backup of
    // the stack can leave newest set. Sizes are compared first, so that backup's digest is read
    // only when the sizes agree.
    if (newest) {
        facts.identical_to_newest_backup =
            newest->size == listing.size && digest_of(facts.backups.back().name) == facts.archive_digest;
        facts.draft_over_newest_backup = manual::same_outside(listing, *newest, "book/");
    }
    if (pages) facts.pages_named_with_backslashes = manual::pages_named_with_backslashes(listing, *pages);
}

void game_state::find_working_files(manual::manual_files& facts) {
    // The working files in the root are the installer's only under its
    // mark; the partial copies always are.
    const bool marked = kind_of(game_folder::run_mark()) != platform::entry_kind::absent;
    for (const std::filesystem::path& name : game_folder::root_working_files()) {
        if (kind_of(name) != platform::entry_kind::absent) {
            (marked ? facts.leftovers : facts.players_files).push_back(name);
        }
    }
    for (const std::filesystem::path& name : game_folder::partial_copies()) {
        if (kind_of(name) != platform::entry_kind::absent) facts.leftovers.push_back(name);
    }
    if (marked) facts.leftovers.push_back(game_folder::run_mark());
}

const manual::manual_files& game_state::manual_files() {
    // read_stack must fill facts.backups and newest before judge_archive, which reads
    // facts.backups.back(); both get the same pages.
    if (!manual_) {
        manual::manual_files facts;
        const std::optional<manual::zip_listing> pages = page_listing();
        // The archive is judged against the newest backup, where that one
        // can be read.
        const std::optional<manual::zip_listing> newest = read_stack(facts, pages);
        judge_archive(facts, pages, newest);
        find_working_files(facts);
        // facts is stored only after every step has returned, so a throw leaves manual_ empty and
        // the next call starts over.
        manual_ = std::move(facts);
    }
    return *manual_;
}

}  // namespace app
