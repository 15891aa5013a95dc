#include "music/music.h"
#include "payload/payload.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using std::chrono::milliseconds;

// Time that passes only when the loop sleeps, or when a player takes time
// to answer: no real waiting, and the same steps on every run. Once
// stop_at has passed it clears the run's flag, as the run does when its
// work is done; a loop that never looks at its flag then still ends the
// test instead of hanging it.
class fake_time : public platform::time_source {
public:
    fake_time(std::atomic<bool>& playing, milliseconds stop_at) : playing_(playing), stop_at_(stop_at) {}
    milliseconds now() override { return now_; }
    void sleep_for(milliseconds duration) override {
        sleeps.push_back(duration);
        pass(duration);
    }
    void pass(milliseconds duration) {
        now_ += duration;
        if (now_ >= stop_at_) playing_ = false;
    }

    std::vector<milliseconds> sleeps;

private:
    std::atomic<bool>& playing_;
    milliseconds stop_at_;
    milliseconds now_{1000};  // not 0: the loop must not take the start for zero
};

// Stands in for the system's tune player: logs each call, keeps what the
// tune file held when it was opened, answers "has it ended" from a script
// (no once the script is used up), taking answer_time to answer, and ends
// the run at the question numbered last_question. The loop runs on a fake
// time that ends the run at stop_at.
struct scripted_player_log {
    scripted_player_log(std::atomic<bool>& flag, std::vector<bool> answers, std::size_t last,
                        milliseconds stop_at = milliseconds(60'000), milliseconds answer = milliseconds(0))
        : playing(flag), script(std::move(answers)), last_question(last), time(flag, stop_at), answer_time(answer) {}

    std::atomic<bool>& playing;
    std::vector<bool> script;
    std::size_t last_question;
    fake_time time;
    milliseconds answer_time;
    std::mutex lock;
    std::vector<std::string> calls;
    std::size_t questions = 0;
    std::vector<milliseconds> asked_at;
    std::optional<std::string> tune_at_open;

    void record(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }

    bool answer() {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back("has ended");
        asked_at.push_back(time.now());
        time.pass(answer_time);
        ++questions;
        if (questions == last_question) playing = false;
        return questions <= script.size() && script[questions - 1];
    }

    std::vector<std::string> recorded() {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

    music::music_system system(const std::filesystem::path& temp);
};

class scripted_player : public platform::tune_player {
public:
    explicit scripted_player(scripted_player_log& log) : log_(log) {}
    bool open(const std::filesystem::path& tune_file) override {
        log_.record("open " + tune_file.string());
        if (std::filesystem::exists(tune_file)) log_.tune_at_open = read_file(tune_file);
        return true;
    }
    void play_from_start() override { log_.record("play from start"); }
    bool has_ended() override { return log_.answer(); }
    void close() override { log_.record("close"); }

private:
    scripted_player_log& log_;
};

music::music_system scripted_player_log::system(const std::filesystem::path& temp) {
    music::music_system system = music::installer_music_system(payload::embedded_payloads());
    system.make_player = [this] { return std::make_unique<scripted_player>(*this); };
    system.temp_folder = [temp] { return std::optional<std::filesystem::path>(temp); };
    system.time = &time;
    return system;
}

std::filesystem::path tune_in(const std::filesystem::path& folder) { return folder / music::tune_file_name; }

}  // namespace

TEST(play_loop, opens_plays_and_starts_again_only_after_an_end) {
    for (bool ended : {true, false}) {
        SCOPED_TRACE(ended ? "the tune ended" : "the tune plays on");
        scoped_temp_folder folder;
        std::atomic<bool> playing{true};
        scripted_player_log log{playing, {ended}, 3};
        music::play_loop(playing, log.system(folder.path()));

        std::vector<std::string> expected = {"open " + tune_in(folder.path()).string(), "play from start", "has ended"};
        if (ended) expected.push_back("play from start");
        expected.insert(expected.end(), {"has ended", "has ended", "close"});
        EXPECT_EQ(expected, log.recorded());
        EXPECT_EQ(read_file(VARNHOLT_PAYLOAD_DIR "/tune.mid"), log.tune_at_open.value_or("(no file)"));
        EXPECT_FALSE(std::filesystem::exists(tune_in(folder.path())));
    }
}

TEST(play_loop, run_ending_before_the_first_question_still_starts_and_closes_the_tune) {
    scoped_temp_folder folder;
    std::atomic<bool> playing{false};
    scripted_player_log log{playing, {}, 0};
    music::play_loop(playing, log.system(folder.path()));
    const std::vector<std::string> expected = {"open " + tune_in(folder.path()).string(), "play from start", "close"};
    EXPECT_EQ(expected, log.recorded());
    EXPECT_FALSE(std::filesystem::exists(tune_in(folder.path())));
}

TEST(play_loop, leftover_tune_file_is_replaced_and_deleted) {
    scoped_temp_folder folder;
    write_file(tune_in(folder.path()), "left by an earlier run");
    std::atomic<bool> playing{true};
    scripted_player_log log{playing, {}, 1};
    music::play_loop(playing, log.system(folder.path()));
    EXPECT_EQ(read_file(VARNHOLT_PAYLOAD_DIR "/tune.mid"), log.tune_at_open.value_or("(no file)"));
    EXPECT_FALSE(std::filesystem::exists(tune_in(folder.path())));
}

TEST(play_loop, without_temporary_folder_or_tune_there_is_no_music) {
    scoped_temp_folder folder;
    std::atomic<bool> playing{true};
    scripted_player_log log{playing, {}, 0};
    music::music_system no_temp = log.system(folder.path());
    no_temp.temp_folder = [] { return std::optional<std::filesystem::path>(); };
    music::music_system no_tune = log.system(folder.path());
    no_tune.write_tune = [](const std::filesystem::path&) { return payload::write_result::payload_unavailable; };

    for (const music::music_system* system : {&no_temp, &no_tune}) music::play_loop(playing, *system);
    EXPECT_TRUE(log.time.sleeps.empty()) << "the loop waited";
    EXPECT_TRUE(playing) << "the loop returned only when the run ended";
    EXPECT_TRUE(log.recorded().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// The player is asked every 100 ms of the clock, however long it takes to
// answer (one that answers late is asked again at once), so an ended tune
// starts again within 100 ms; the loop ends within one poll of the run
// clearing its flag.
TEST(play_loop, polls_every_100_ms_and_ends_within_one_poll_of_the_flag) {
    struct row {
        const char* what;
        milliseconds answer_time;
        std::vector<milliseconds> asked_at;  // from the loop's start
    } rows[] = {
        {"a player that answers at once",
         milliseconds(0),
         {milliseconds(0), milliseconds(100), milliseconds(200), milliseconds(300), milliseconds(400)}},
        {"a player that takes 30 ms",
         milliseconds(30),
         {milliseconds(0), milliseconds(100), milliseconds(200), milliseconds(300), milliseconds(400)}},
        {"a player that takes 160 ms", milliseconds(160), {milliseconds(0), milliseconds(160), milliseconds(320)}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        scoped_temp_folder folder;
        std::atomic<bool> playing{true};
        const milliseconds cleared(450);
        scripted_player_log log{playing, {}, 0, milliseconds(1000) + cleared, r.answer_time};
        music::play_loop(playing, log.system(folder.path()));
        std::vector<milliseconds> asked_at;
        for (const milliseconds at : log.asked_at) asked_at.push_back(at - milliseconds(1000));
        EXPECT_EQ(r.asked_at, asked_at);
        EXPECT_LE(log.time.now() - milliseconds(1000), cleared + music::poll_interval);
        EXPECT_EQ("close", log.recorded().back());
        EXPECT_FALSE(std::filesystem::exists(tune_in(folder.path())));
    }
}

TEST(play_loop, unwritable_temporary_folder_means_a_run_without_music) {
    // A regular file where the folder should be: no one, not even root, can
    // write a file inside it.
    scoped_temp_folder folder;
    const std::filesystem::path temp = folder.path() / "not a folder";
    write_file(temp, "");
    scoped_environment_variable temp_variable(temp_folder_variable, temp.string());
    ASSERT_EQ(temp, platform::temp_folder()) << "the system's temporary folder is named elsewhere";
    std::atomic<bool> playing{true};
    fake_time time(playing, milliseconds(60'000));
    music::music_system system = music::installer_music_system(payload::embedded_payloads());
    system.time = &time;
    music::play_loop(playing, system);
    EXPECT_TRUE(time.sleeps.empty()) << "the loop waited";
    EXPECT_TRUE(playing) << "the loop returned only when the run ended";
    EXPECT_EQ("", read_file(temp));
}

// A link planted at the tune file's name is removed, never followed: the
// file it points to keeps its bytes. Where the system refuses to delete a
// link, the link stays and there is no music.
TEST(play_loop, planted_link_is_not_followed) {
    scoped_temp_folder folder;
    write_file(folder / "precious", "the user's file");
    ASSERT_TRUE(make_link(folder.path() / "precious", tune_in(folder.path())));
    std::atomic<bool> playing{true};
    scripted_player_log log{playing, {}, 1};
    music::play_loop(playing, log.system(folder.path()));
    EXPECT_EQ("the user's file", read_file(folder / "precious"));
    if (system_removes_links) {
        EXPECT_TRUE(read_file(VARNHOLT_PAYLOAD_DIR "/tune.mid") == log.tune_at_open.value_or("(no file)"))
            << "the tune was not played from a file of its own";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(tune_in(folder.path()))));
    } else {
        EXPECT_TRUE(log.recorded().empty());
        const platform::io_result<platform::entry_kind> left = folder.files().inspect(tune_in(folder.path()));
        EXPECT_TRUE(left && *left == platform::entry_kind::link) << "the link stays as it was";
    }
}

// The tune file is made new; when that cannot be, there is no music at all.
TEST(play_loop, tune_file_that_cannot_be_made_means_no_music) {
    scoped_temp_folder folder;
    std::filesystem::create_directories(tune_in(folder.path()) / "a folder in the way");
    std::atomic<bool> playing{true};
    scripted_player_log log{playing, {}, 1};
    music::play_loop(playing, log.system(folder.path()));
    EXPECT_TRUE(log.recorded().empty());
    EXPECT_TRUE(std::filesystem::is_directory(tune_in(folder.path())));
}

TEST(tune_file_in, keeps_the_folder_name_as_it_is) {
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    for (const std::string folder : {"/tmp", "/tmp/", "my temp"}) {
        EXPECT_EQ(folder + separator + "varnholt_chinese_bgm.tmp", music::tune_file_in(folder).string());
    }
}
